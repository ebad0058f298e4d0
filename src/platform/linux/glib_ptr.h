// Owners of GLib's objects, errors and strings: each freed with its owner; and the destroy notify
// of data that GLib owns once given it.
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

// The destroy notify of data handed to GLib as `std::unique_ptr<T>::release()`: GLib owns it from
// then on and frees it through this.
template <class T>
void destroy_owned(gpointer data) {
  const std::unique_ptr<T> owned(static_cast<T*>(data));
}

}  // namespace brivanta::platform
