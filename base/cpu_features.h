#pragma once

// What the processor running the program can do, asked once. Code built for an extension with
// __attribute__((target(...))) may run only where the matching check is true.

// Whether the processor has AVX2; always false on processors other than x86.
bool HasAvx2();
