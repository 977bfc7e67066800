// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/page_array.h"

#include <sys/mman.h>

#include <new>

namespace veltrim::detail {

PageArray::PageArray(std::size_t count)
{
    // mmap rejects a length of zero, so without this return an empty array would throw; it stays
    // null with size 0.
    if (count == 0)
        return;
    void* p = mmap(nullptr, count * sizeof(double), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    m_data = static_cast<double*>(p);
    m_count = count;
}

PageArray& PageArray::operator=(PageArray&& other) noexcept
{
    if (this != &other) {
        Release();
        m_data = other.m_data;
        m_count = other.m_count;
        other.m_data = nullptr;
        other.m_count = 0;
    }
    return *this;
}

void PageArray::Release()
{
    // munmap needs the length that was mapped, so m_count is cleared only afterwards; the null
    // pointer then makes a second Release do nothing.
    if (m_data)
        munmap(m_data, m_count * sizeof(double));
    m_data = nullptr;
    m_count = 0;
}

} // namespace veltrim::detail
