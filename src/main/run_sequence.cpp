#include "main/run_sequence.h"

namespace startup {

namespace {

std::optional<size_t> index_of(std::string_view step) {
    for (size_t i = 0; i < kSteps.size(); ++i)
        if (kSteps[i] == step)
            return i;
    return std::nullopt;
}

}  // namespace

bool RunSequence::provide(std::string_view step, StepBody body) {
    auto i = index_of(step);
    if (!i)
        return false;
    bodies_[*i] = std::move(body);
    return true;
}

bool RunSequence::has(std::string_view step) const {
    auto i = index_of(step);
    return i && bodies_[*i];
}

std::vector<std::string> RunSequence::run(StartState& state) const {
    std::vector<std::string> trace;
    for (size_t i = 0; i < kSteps.size(); ++i) {
        if (!bodies_[i])
            continue;
        bodies_[i](state);
        trace.emplace_back(kSteps[i]);
    }
    return trace;
}

}  // namespace startup
