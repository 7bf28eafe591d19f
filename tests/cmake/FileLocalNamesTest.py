"""The names cmake/file_local_names.py finds in a source, which keep batched files apart."""
import os
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "cmake"))
import file_local_names  # noqa: E402


def write_tree(root, files):
    """Writes {relative path: text} under root; returns the paths of its sources."""
    sources = []
    for relative, text in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
        if relative.endswith(".cpp"):
            sources.append(path)
    return sources


class DeclaredNames(unittest.TestCase):
    # (what the case shows, source, names it must find, names it must not find)
    cases = [
        ("helpers of an anonymous namespace",
         """
         namespace velmora::sfz
         {
         namespace
         {
         constexpr double twoPi = 6.28;
         struct Levels { int a = 0; };
         using Table = std::array<int, 3>;
         double clamped (double v) { return v; }
         template <typename T> T finiteOr (T v, T f) { return v; }
         const std::array<int, 2> limits = { 1, 2 };
         enum class Kind { one, two };
         namespace generators = other::names;
         }
         }
         """,
         {"twoPi", "Levels", "Table", "clamped", "finiteOr", "limits", "Kind", "generators"}, set()),
        ("static and unqualified functions of a named namespace",
         """
         namespace velmora
         {
         static int countOf (const std::vector<int>& v) { return (int) v.size(); }
         [[nodiscard]] static bool isEmpty (int n) noexcept { return n == 0; }
         int publicHelper (std::function<void (int)> f);
         }
         """,
         {"countOf", "isEmpty", "publicHelper"}, set()),
        ("members, locals, qualified definitions and operators are not file scope",
         """
         namespace velmora
         {
         struct Engine::Impl { int member = 0; static int shared (); };
         void Engine::start (int rate)
         {
             int local = rate;
             static int counter = 0;
             auto lambda = [] { int inner = 0; };
         }
         bool operator== (const A& a, const A& b) { return true; }
         Engine::~Engine() = default;
         }
         """,
         set(), {"Impl", "member", "shared", "start", "local", "counter", "lambda", "inner", "Engine"}),
        ("comments, strings, raw strings and preprocessor lines hide nothing and add nothing",
         """
         // namespace { int commented (); }
         /* namespace { int blockCommented (); } */
         #define MACRO_NAME(x) namespace { int fromMacro (); }
         namespace
         {
         const char* text = "namespace { int quoted (); } {";
         const char* raw = R"x( } int rawName () { )x";
         char brace = '{';
         int afterAll (int v) { return v; }
         }
         """,
         {"text", "raw", "brace", "afterAll"}, {"commented", "blockCommented", "fromMacro", "quoted", "rawName"}),
        ("a macro's use is no declaration of its own name",
         """
         namespace
         {
         TEST (SuiteName, CaseName) { int x = 0; }
         BENCHMARK (benchThing);
         int realHelper () { return 1; }
         }
         """,
         {"realHelper"}, {"TEST", "BENCHMARK", "SuiteName", "CaseName", "x"}),
    ]

    def test_cases(self):
        for what, source, found, absent in self.cases:
            with self.subTest(what):
                names = file_local_names.declared_names(textwrap.dedent(source))
                self.assertEqual(found - names, set(), "names missed")
                self.assertEqual(absent & names, set(), "names that are not file scope")


class SharedNames(unittest.TestCase):
    def test_only_files_of_one_folder_sharing_a_name_are_reported(self):
        files = {
            "voice/Lfo.cpp": "namespace { double cleanValue (double v) { return v; } int onlyHere; }",
            "voice/Envelope.cpp": "namespace velmora { static float cleanValue (float v) { return v; } }",
            "voice/Filter.cpp": "namespace { int other; }",
            "samples/Reader.cpp": "namespace { double cleanValue (double v) { return v; } }",
            # One and the same using-declaration in two files shares nothing; beside a definition of
            # the name in a third it does.
            "ui/Panel.cpp": "namespace velmora::ui { using kit::Theme; }",
            "ui/Table.cpp": "namespace velmora::ui { using ::kit::Theme; }",
            "kit/Look.cpp": "namespace velmora { using kit::Theme; }",
            "kit/Paint.cpp": "namespace velmora { namespace { struct Theme {}; } }",
        }
        with tempfile.TemporaryDirectory() as root:
            shared = file_local_names.shared_names(root, write_tree(root, files))
        self.assertEqual(shared, {("voice", "cleanValue"): ["voice/Envelope.cpp", "voice/Lfo.cpp"],
                                  ("kit", "Theme"): ["kit/Look.cpp", "kit/Paint.cpp"]})


class ReachedNames(unittest.TestCase):
    def test_a_helper_of_one_file_meets_what_another_files_headers_declare(self):
        files = {
            # The drum helpers' header declares findNote, reached from Drum.cpp through Layers.h.
            "view/DrumHelpers.h": "namespace velmora::drum { inline int findNote (int n) { return n; } }",
            "view/Layers.h": '#include "DrumHelpers.h"\nnamespace velmora { int layerCount (); }',
            "view/Drum.cpp": '#include "view/Layers.h"\nusing namespace velmora::drum;\nint f () { return findNote (1); }',
            # Its own helper of that name: batched before Drum.cpp, the call above would be ambiguous.
            "view/Clipboard.cpp": "namespace { int findNote (long n) { return (int) n; } }",
            # A file that defines what its own header declares keeps no name for itself.
            "view/Layers.cpp": '#include "Layers.h"\nnamespace velmora { int layerCount () { return 2; } }',
            "view/Plain.cpp": "namespace { int unrelated; }",
        }
        with tempfile.TemporaryDirectory() as root:
            reached = file_local_names.reached_names(root, write_tree(root, files))
        self.assertEqual(reached, {("view", "findNote"): (["view/Clipboard.cpp"],
                                                           ["view/Drum.cpp", "view/Layers.cpp"])})


if __name__ == "__main__":
    unittest.main()
