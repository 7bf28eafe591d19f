#pragma once

#include "ui/mainview/MainView.h"

#include <any>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace velmora::ui::test
{
/** Binds every public callback of a main view and logs each call, in order, with copies of its
    arguments. The callbacks that answer (the structure and bool ones, and the group copy) answer from a
    script: answers queued per callback are used one per call, then the default (no value, or false).
    For the tests of the main view's handlers; it must not outlive the view. */
class MainViewCallbackRecorder
{
public:
    struct Call
    {
        std::string name;
        std::vector<std::any> arguments;

        template <typename T>
        const T& argument (std::size_t index) const
        {
            return std::any_cast<const T&> (arguments.at (index));
        }
    };

    explicit MainViewCallbackRecorder (MainView& view);

    /** The names of all 65 callbacks, in declaration order. */
    static const std::vector<std::string>& callbackNames();

    const std::vector<Call>& getCalls() const noexcept { return calls; }
    std::vector<std::string> names() const;
    int count (const std::string& name) const;
    /** The last call of that name; throws when there is none. */
    const Call& last (const std::string& name) const;
    void clear() { calls.clear(); }

    void answerStructure (const std::string& name, std::optional<InstrumentStructure> answer);
    void answerBool (const std::string& name, bool answer);
    void answerClipboard (std::optional<sfz::SfzGroupClipboardSnapshot> answer);

private:
    template <typename... Args>
    void record (const char* name, const Args&... args)
    {
        calls.push_back ({ name, { std::any (args)... } });
    }
    std::optional<InstrumentStructure> structureFor (const char* name);
    bool boolFor (const char* name);
    std::optional<sfz::SfzGroupClipboardSnapshot> clipboardFor();

    std::vector<Call> calls;
    std::map<std::string, std::deque<std::optional<InstrumentStructure>>> structureAnswers;
    std::map<std::string, std::deque<bool>> boolAnswers;
    std::deque<std::optional<sfz::SfzGroupClipboardSnapshot>> clipboardAnswers;
};
} // namespace velmora::ui::test
