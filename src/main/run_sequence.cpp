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
    return run_range(state, 0, kSteps.size());
}

std::vector<std::string> RunSequence::run_first(StartState& state) const {
    return run_range(state, 0, kFirstWindowSteps);
}

std::vector<std::string> RunSequence::run_later(StartState& state) const {
    return run_range(state, kFirstWindowSteps, kSteps.size());
}

std::vector<std::string> RunSequence::run_range(StartState& state, std::size_t from, std::size_t to) const {
    std::vector<std::string> trace;
    for (size_t i = from; i < to; ++i) {
        if (!bodies_[i])
            continue;
        bodies_[i](state);
        trace.emplace_back(kSteps[i]);
    }
    return trace;
}

}  // namespace startup
