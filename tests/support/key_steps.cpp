/*
 * Feeds a session its keys step by step and runs each step's check when the next key is asked for.
 * run_steps fills the shared step_run and installs next_step_key, which moves through it;
 * KeysExhausted then tells run_steps that the body was still waiting.
 */
#include "support/key_steps.hpp"

namespace {

struct StepRun {
    const std::vector<KeyStep>* steps = nullptr;
    size_t step = 0;
    size_t key = 0;
};
StepRun step_run;

bool next_step_key(uint16_t& key)
{
    const std::vector<KeyStep>& steps = *step_run.steps;
    // A step without keys is checked within the same request: with steps of 2, 0 and 1 keys, the
    // third request runs two checks, then gives the last step's key.
    while (step_run.step < steps.size()) {
        const KeyStep& s = steps[step_run.step];
        if (step_run.key < s.keys.size()) {
            key = s.keys[step_run.key++];
            return true;
        }
        {
            SCOPED_TRACE("after the step: " + s.what);
            if (s.check) s.check();
        }
        ++step_run.step;
        step_run.key = 0;
    }
    return false;
}

}  // namespace

testing::AssertionResult run_steps(const std::vector<KeyStep>& steps, const std::function<void()>& body)
{
    step_run = {&steps, 0, 0};
    generate_keys(next_step_key);
    bool dry = false;
    int status = -1;
    try {
        body();
    } catch (const KeysExhausted&) {
        dry = true;
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    generate_keys(nullptr);
    if (dry && step_run.step == steps.size()) return testing::AssertionSuccess();
    const std::string at = step_run.step < steps.size() ? steps[step_run.step].what : "the end";
    if (status >= 0)
        return testing::AssertionFailure() << "the program ended with status " << status << " in: " << at;
    return testing::AssertionFailure() << "returned before the check of: " << at;
}
