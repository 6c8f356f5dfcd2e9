// Annotations for clang's thread-safety analysis (-Wthread-safety): which mutex guards a field,
// which functions need it held, which types are locks. They document the locking rules where
// the fields are declared and let clang check them; g++ and mingw see nothing.
#pragma once

#if defined(__clang__)
#define QP_TSA(x) __attribute__((x))
#else
#define QP_TSA(x)
#endif

#define QP_CAPABILITY(name) QP_TSA(capability(name))
#define QP_SCOPED_CAPABILITY QP_TSA(scoped_lockable)
#define QP_GUARDED_BY(mutex) QP_TSA(guarded_by(mutex))
#define QP_REQUIRES(...) QP_TSA(requires_capability(__VA_ARGS__))
#define QP_EXCLUDES(...) QP_TSA(locks_excluded(__VA_ARGS__))
#define QP_ACQUIRE(...) QP_TSA(acquire_capability(__VA_ARGS__))
#define QP_RELEASE(...) QP_TSA(release_capability(__VA_ARGS__))
