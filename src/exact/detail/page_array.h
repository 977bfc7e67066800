// SPDX-License-Identifier: GPL-3.0-or-later
// Working storage of a factorisation, taken from the kernel and given back to it as soon
// as the array ends. From the allocator, blocks of a few to some tens of megabytes (the
// threads' stacks of updates and their scratch) stay with it once freed, in each
// thread's own arena: at the largest sides they added up to a few hundred megabytes held
// through the whole Lanczos run that follows.
#pragma once
#include <cstddef>

namespace veltrim::detail {

class PageArray {
public:
    PageArray() = default;
    // count doubles, unset (the kernel's pages read as zero until written); throws
    // std::bad_alloc when it has none.
    explicit PageArray(std::size_t count);
    ~PageArray() { Release(); }
    PageArray(PageArray&& other) noexcept : m_data(other.m_data), m_count(other.m_count)
    {
        other.m_data = nullptr;
        other.m_count = 0;
    }
    PageArray& operator=(PageArray&& other) noexcept;
    PageArray(const PageArray&) = delete;
    PageArray& operator=(const PageArray&) = delete;

    double* get() const { return m_data; }
    std::size_t size() const { return m_count; }
    explicit operator bool() const { return m_data != nullptr; }
    void Release();

private:
    double* m_data = nullptr;
    std::size_t m_count = 0;
};

} // namespace veltrim::detail
