// Whether this processor has I/O instructions (x86 only), and the system header that offers
// them and ioperm. Everything that reaches ports directly is built only where it exists.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#include <sys/io.h>
#define ZELVOK_HAS_PORT_IO 1
#else
#define ZELVOK_HAS_PORT_IO 0
#endif
