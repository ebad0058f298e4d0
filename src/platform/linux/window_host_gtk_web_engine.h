// What the program asks of WebKit beyond its defaults, to keep the web processes cheap at rest.
//
// Painting: WebKit paints the views' layers on the GPU through OpenGL. On a machine without a GPU
// (no DRM render node: a virtual machine, a remote desktop, a bare X server) that OpenGL is
// Mesa's software renderer, which paints on the processor all the same while the web process
// keeps a texture for every painted tile and the renderer's own caches (about 60 MiB more for the
// program's page at rest). There the web processes paint with Skia's own processor rasteriser,
// WebKit's mode for machines whose GPU is weak, and Mesa's renderer, which still composites the
// layers, runs on the threads that call it instead of a thread per processor of its own (in the
// program and in each web process). The web process also paints its tiles on its own thread
// rather than on a pool of painting threads, one per two processors, each with its own canvas
// and caches: a page at rest paints nothing, and the pool held about 3 MiB of the program's page
// for it (bench/idle).
//
// The views keep accelerated compositing, although without it a web process at rest keeps about
// 40 MiB less: without it a WebDriver screenshot waits for the page's next painted frame, and a
// page at rest paints none, so the screenshot never comes. The users' windows paint as the tested
// ones do.
//
// Memory checks: each web process measures its own memory at a fixed interval, reading the
// kernel's whole map of the process each time (tens of milliseconds for the program's page); at
// rest that was its only work. It measures every WEB_PROCESS_MEMORY_CHECK_SECONDS instead of
// WebKit's 30 s, against WebKit's own limits.
#pragma once
#include <filesystem>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace brivanta::platform {

inline constexpr double WEB_PROCESS_MEMORY_CHECK_SECONDS = 120;

// Whether `devices` (the DRM device folder) holds a render node ("renderD…").
bool has_gpu_render_node(const std::filesystem::path& devices);

// Before GTK starts and before the first web process: when /dev/dri holds no render node, the
// web processes started from now on paint on the processor (WEBKIT_SKIA_ENABLE_CPU_RENDERING=1)
// and Mesa's software renderer starts no threads of its own (LP_NUM_THREADS=0), in the program
// and in them, nor WebKit's processor painting (WEBKIT_SKIA_CPU_PAINTING_THREADS=0); each is left
// as the user's environment names it.
void choose_web_painting();

// A new web context on `manager` whose web processes check their memory as said above.
WebKitWebContext* new_web_context(WebKitWebsiteDataManager* manager);

}  // namespace brivanta::platform
