// The emulator test program's global operator new can be told to fail once,
// at the next allocation, to reach the out-of-memory paths that fault
// injection by operation name cannot (the call journal, a container growing).
#ifndef ZR_TESTS_EMULATOR_FAILING_ALLOCATOR_H
#define ZR_TESTS_EMULATOR_FAILING_ALLOCATOR_H

// The next allocation throws std::bad_alloc; the ones after it succeed.
void FailNextAllocation();
// True once the armed failure has been thrown.
bool AllocationFailureTaken();

#endif
