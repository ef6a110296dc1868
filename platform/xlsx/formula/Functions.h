// The functions the engine computes, by name. Internal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/xlsx/formula/Evaluation.h"

namespace xlsx::formula::detail {

using FunctionBody = Operand (*)(Evaluation& evaluation, std::span<Operand> arguments);

struct FunctionInfo {
    std::string_view name;
    std::uint16_t minArguments;
    std::uint16_t maxArguments;
    // Bit i: argument i takes one value, so an array there computes element by element (and an
    // area there is read by intersection outside array formulas). Bit 15 stands for every
    // argument from the 16th on.
    std::uint16_t scalarArguments;
    // The same within an array formula (IF chooses element by element there).
    std::uint16_t scalarInArrays;
    FunctionBody body;
};

std::optional<std::uint32_t> findFunction(std::string_view upperName);
const FunctionInfo& functionInfo(std::uint32_t id);
// NOW, TODAY, RAND, OFFSET, INDIRECT, ...: results that change without their inputs changing.
bool isVolatileFunction(std::string_view upperName);

// Applies a body over arrays element by element where a scalar argument holds one.
Operand callFunction(Evaluation& evaluation, const FunctionInfo& info,
                     std::span<Operand> arguments);
// The operators, element by element over arrays.
Operand applyOperator(Evaluation& evaluation, Op op, std::span<Operand> operands);

}  // namespace xlsx::formula::detail
