#pragma once

/// The C library's allocator, told how this program uses memory: bursts of many small
/// allocations (a status of a hundred thousand paths, its tree, its rows), freed together when
/// a repository or a window closes.
namespace Allocator {

/// Keeps a few megabytes at the top of the heap when it grows and shrinks. Without it every
/// burst asks the kernel for pages one sbrk at a time and hands them back at once, and on a
/// virtual machine each round trip of page faults costs more than the work itself.
void keepHeapPadded();

/// Returns the free pages inside the heap to the system. The allocator gives back only what
/// lies at the top; what a closed repository left between live blocks would otherwise stay with
/// the process for its whole life. Returns at once while another call walks the heap, and does
/// nothing in a build with AddressSanitizer, whose allocator is not the C library's.
void giveBackFreePages();

} // namespace Allocator
