// The tool's own error numbers. Every step reports one of these, or the
// operating system's own number for a failed read, write, creation or
// closing, or 0 for success; the driver checks it at once and ends the run
// through RunStop when it is not 0.
#pragma once

namespace centro::error {

// The results file was created, but the system cannot tell what kind of
// object it is (neither a disk file, a character device nor a pipe).
constexpr int kUnknownFileKind = 105;
// The text typed for the node count or a cost is not a valid number.
constexpr int kMalformedNumber = 106;
// The node count is not positive, or the sizes of the arrays it asks for
// cannot be expressed.
constexpr int kSizeCannotBeExpressed = 201;
// Memory that the run needs cannot be obtained.
constexpr int kMemoryCannotBeObtained = 203;
// A typed cost, a detour cost, a sum or a node total beyond the range of a
// double.
constexpr int kBeyondDoubleRange = 205;
// A value that no cost text can show: not finite, or a magnitude above
// 922337203685477.5.
constexpr int kCostCannotBeWritten = 207;

}  // namespace centro::error
