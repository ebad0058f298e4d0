// Owners of GLib's objects, errors and strings: each freed with its owner.
#pragma once
#include <glib-object.h>

#include <memory>

namespace brivanta::platform {

struct GObjectFree {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GCharFree {
  void operator()(gchar* text) const { g_free(text); }
};
// A GObject of type T, one reference held.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectFree>;
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using CharPtr = std::unique_ptr<gchar, GCharFree>;

}  // namespace brivanta::platform
