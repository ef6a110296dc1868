// The workbook model as fed, and the entry points of evaluation.
#include "platform/xlsx/formula/Workbook.h"

#include <stdexcept>

namespace xlsx::formula {
namespace detail {
struct Model {
    Options options;
};
}  // namespace detail

Workbook::Workbook(Options options) : model_(std::make_unique<detail::Model>()) {
    model_->options = options;
}
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

std::uint32_t Workbook::addSheet(std::string_view) {
    return 0;
}
std::optional<std::uint32_t> Workbook::findSheet(std::string_view) const {
    return {};
}
void Workbook::setValue(CellAddress, const Value&) {}
void Workbook::setFormula(CellAddress, std::string_view, std::optional<Value>) {}
void Workbook::setSharedFormula(CellAddress, std::uint32_t, std::string_view,
                                std::optional<Value>) {}
void Workbook::setArrayFormula(CellAddress, std::uint32_t, std::uint32_t, std::string_view,
                               std::optional<Value>) {}
void Workbook::defineName(std::string_view, std::optional<std::uint32_t>, std::string_view) {}
bool Workbook::isFormula(CellAddress) const {
    return false;
}
CellResult Workbook::evaluate(CellAddress) {
    return {.outcome = Outcome::Uncomputable, .reason = Reason::Unsupported, .detail = "not yet"};
}
std::string describeReason(const CellResult&) {
    return {};
}

}  // namespace xlsx::formula
