// Conversions between the station's OpcVariant and OPC UA values.
#pragma once

#include "OpcClient.h"
#include "UaBinary.h"

#include <cstdint>

namespace zelta::opc {

// Fills v from an OPC UA value; returns a bad status code (v untouched) for
// arrays, structures and texts longer than the variant holds.
uint32_t toVariant(const Value& in, OpcVariant& v);

// Builds the value to write to a node of built-in type target (kNull when
// the node's type is abstract: the variant's own kind decides). Texts are
// parsed strictly; numbers out of the type's range give BadOutOfRange.
uint32_t fromVariant(const OpcVariant& v, uint8_t target, Value& out);

// File time (100 ns ticks since 1601) to days since 1899-12-30, the time of
// day as the fraction; 1899-12-30 is 109205 days after 1601-01-01.
inline double fileTimeToDate(int64_t fileTime) {
    return double(fileTime) / 864000000000.0 - 109205.0;
}

// Built-in type of a node from its DataType attribute and current value.
uint8_t builtinTypeOf(const NodeId& dataType, const Value& current);

}  // namespace zelta::opc
