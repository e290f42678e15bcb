#pragma once
// Huge pages for the heap. A script that builds many values touches fresh heap memory one page
// at a time, and where a page fault is costly (a virtual machine) those faults can take longer
// than the script's own work. So the process asks the allocator to grow its heap in large
// stretches and advises each new stretch for transparent huge pages, which the kernel then maps
// 2 MB at a time. The allocator offers no hook on growth: the value allocator calls
// `heap_pages_follow` whenever it goes to the allocator, which sees growth without a system call
// and advises it before the new memory is much used. Nothing changes where the kernel or the C
// library offers no such pages, nor under the address sanitizer, which has an allocator of its own.

namespace zunt {

// Once, at process start, before the heap grows much.
void heap_pages_setup() noexcept;

// Advises the heap's growth since the last call; costs a comparison when there was none.
void heap_pages_follow() noexcept;

}  // namespace zunt
