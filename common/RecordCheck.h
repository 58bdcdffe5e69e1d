#pragma once

// Compile-time layout checks for the wire records: every record is a plain byte image.

#include <bit>
#include <cstddef>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "records are copied as little-endian images");

#define VELMORA_RECORD(T, size)                                                                              \
    static_assert(std::is_standard_layout_v<T> && std::is_trivially_copyable_v<T>, #T " must be plain");     \
    static_assert(sizeof(T) == (size), "size of " #T)

#define VELMORA_FIELD(T, field, offset)                                                                      \
    static_assert(offsetof(T, field) == (offset), "offset of " #T "::" #field)
