#pragma once
// Classes with a meta-object are exported by the library that holds them and imported by the
// others. QObject::connect finds a signal by its member function's address; a library that reached
// another library's function through the linker's automatic import (Windows) would hand over the
// address of a local stub, which matches no signal, and the connection would fail.
#include <QtGlobal>

#if defined(VORNAK_APP_LIBRARY)
#define VORNAK_APP_EXPORT Q_DECL_EXPORT
#else
#define VORNAK_APP_EXPORT Q_DECL_IMPORT
#endif

#if defined(VORNAK_UI_LIBRARY)
#define VORNAK_UI_EXPORT Q_DECL_EXPORT
#else
#define VORNAK_UI_EXPORT Q_DECL_IMPORT
#endif

#if defined(VORNAK_SCREENS_LIBRARY)
#define VORNAK_SCREENS_EXPORT Q_DECL_EXPORT
#else
#define VORNAK_SCREENS_EXPORT Q_DECL_IMPORT
#endif
