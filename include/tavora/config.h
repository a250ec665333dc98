// Export and visibility macros shared by every public header.
#ifndef TAVORA_CONFIG_H
#define TAVORA_CONFIG_H

// TAVORA_API marks the five exported factories. TAVORA_INTERFACE marks the
// interface classes so that their type information stays visible outside the
// shared library: a host can dynamic_cast between the interfaces of one object
// and catch the library's exception type.
#if defined(_WIN32)
#  if defined(TAVORA_STATIC)
#    define TAVORA_API
#  elif defined(TAVORA_BUILDING_LIBRARY)
#    define TAVORA_API __declspec(dllexport)
#  else
#    define TAVORA_API __declspec(dllimport)
#  endif
#  define TAVORA_INTERFACE
#else
#  define TAVORA_API __attribute__((visibility("default")))
#  define TAVORA_INTERFACE __attribute__((visibility("default")))
#endif

#endif
