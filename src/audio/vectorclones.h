// A hot loop marked SONVERA_VECTOR_CLONES gets a second copy for processors with AVX2 and FMA,
// chosen when the program starts (an ifunc). Not under the sanitizers: their runtime is not
// up yet when the dynamic loader asks the chooser.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define SONVERA_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define SONVERA_VECTOR_CLONES
#endif
