// The VST3 module as a host meets it: its dynamic symbol table holds the entry points only, and the
// module loaded through them hands out its factory with the plug-in's classes.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>

namespace velmora::test
{
namespace
{
/** The names nm lists as defined in the file's dynamic symbol table; empty when nm cannot run. */
std::set<std::string> definedDynamicSymbols (const std::string& file, bool& ran)
{
    std::set<std::string> names;
    ran = false;
    auto* pipe = ::popen (("nm -D --defined-only '" + file + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return names;

    char line[4096];
    while (std::fgets (line, sizeof (line), pipe) != nullptr)
    {
        const auto fields = juce::StringArray::fromTokens (juce::String (line).trim(), " ", {});
        if (fields.size() >= 3)
            names.insert (fields[2].upToFirstOccurrenceOf ("@", false, false).toStdString());
    }
    ran = ::pclose (pipe) == 0;
    return names;
}

TEST (Vst3Module, ExportsOnlyItsEntryPoints)
{
    bool ran = false;
    const auto exported = definedDynamicSymbols (VELMORA_VST3_MODULE, ran);
    ASSERT_TRUE (ran) << "nm could not read " << VELMORA_VST3_MODULE;
    EXPECT_EQ (exported, (std::set<std::string>{ "GetPluginFactory", "ModuleEntry", "ModuleExit" }));

    // The standalone program is linked as before: it exports none of the module's entry points.
    const auto standalone = definedDynamicSymbols (VELMORA_STANDALONE_PROGRAM, ran);
    ASSERT_TRUE (ran) << "nm could not read " << VELMORA_STANDALONE_PROGRAM;
    EXPECT_EQ (standalone.count ("GetPluginFactory"), 0u);
}

TEST (Vst3Module, LoadsThroughItsEntryPointsAndListsThePlugIn)
{
    auto* module = ::dlopen (VELMORA_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << ::dlerror();

    using Entry = bool (*) (void*);
    using Exit = bool (*)();
    using Factory = Steinberg::IPluginFactory* (*) ();
    const auto entry = reinterpret_cast<Entry> (::dlsym (module, "ModuleEntry"));
    const auto exit = reinterpret_cast<Exit> (::dlsym (module, "ModuleExit"));
    const auto factoryOf = reinterpret_cast<Factory> (::dlsym (module, "GetPluginFactory"));
    ASSERT_TRUE (entry != nullptr && exit != nullptr && factoryOf != nullptr);

    ASSERT_TRUE (entry (module));
    auto* factory = factoryOf();
    ASSERT_NE (factory, nullptr);

    std::set<std::string> names;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info{};
        ASSERT_EQ (factory->getClassInfo (i, &info), Steinberg::kResultOk);
        names.insert (info.name);
    }
    EXPECT_EQ (names.count ("Velmora"), 1u) << "the plug-in's classes carry its name";

    factory->release();
    EXPECT_TRUE (exit());
}
} // namespace
} // namespace velmora::test
