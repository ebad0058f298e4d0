// Local file names made from SharePoint item names, and file names put into Graph addresses.
#pragma once
#include <string>
#include <string_view>

namespace brivanta::transfers {

// Every control character (U+0000–U+001F, U+007F–U+009F) and every character Windows refuses
// in file names (" * / : < > ? \ |) replaced by "_", one "_" per character.
std::string replace_invalid_file_name_chars(std::string_view name);

// The archive rule: invalid characters replaced, trailing spaces and full stops removed, and
// "file" for what is then empty or only white space.
std::string sanitize_zip_file_name(std::string_view name);

// The zip rule, then "_" put in front of a name whose stem is a Windows device name (CON, PRN,
// AUX, NUL, COM1–COM9, LPT1–LPT9, any ASCII letter case).
std::string sanitize_file_name(std::string_view name);

// FILE_NAME_ENCODE_SET: ASCII letters and digits copied, every other byte as "%" and two
// upper-case hexadecimal digits ("a b.txt" → "a%20b%2Etxt").
std::string encode_file_name(std::string_view text);

}  // namespace brivanta::transfers
