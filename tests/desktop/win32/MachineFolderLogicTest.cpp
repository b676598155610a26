// The preparation of the machine's run folder over scripted file-system calls: which parts of the
// path are refused, which folders are moved aside and made afresh, and in which order. Plain C++:
// built into the Linux desktop tests and into the Windows lane.
#include "desktop/MachineFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace vornak;

namespace {

const MachineFolderState kFolder{true, true, false, false};  // a folder, not (or not known) protected
const MachineFolderState kSound{true, true, false, true};
const MachineFolderState kLink{true, true, true, false};
const MachineFolderState kFile{true, false, false, false};

// A file system of path states; a moved folder takes everything inside with it.
class ScriptedFolders final : public MachineFolderApi {
public:
    std::map<std::string, MachineFolderState> states;
    std::string failCreate;   // create of this path fails (something appeared there)
    std::string plantLinkAt;  // a link replaces this folder right after its create
    std::string failMove;
    std::vector<std::string> calls;

    MachineFolderState inspect(const std::string& path) override {
        calls.push_back("inspect " + path);
        const auto it = states.find(path);
        return it == states.end() ? MachineFolderState{} : it->second;
    }
    FolderProtectionResult create(const std::string& path) override {
        calls.push_back("create " + path);
        if (path == failCreate || states.count(path)) return {false, "CreateDirectoryW", 183};
        states[path] = path == plantLinkAt ? kLink : kSound;
        return {};
    }
    FolderProtectionResult protect(const std::string& path) override {
        calls.push_back("protect " + path);
        const MachineFolderState state = states[path];
        if (state.reparsePoint) return {false, "GetFileInformationByHandle", 4395};
        states[path] = kSound;
        return {};
    }
    FolderProtectionResult moveAside(const std::string& path) override {
        calls.push_back("moveAside " + path);
        if (path == failMove) return {false, "MoveFileExW", 5};
        for (auto it = states.begin(); it != states.end();)
            it = it->first == path || it->first.rfind(path + "\\", 0) == 0 ? states.erase(it) : std::next(it);
        return {};
    }
};

const std::string kBase = "C:\\ProgramData";
const std::string kOwn = "C:\\ProgramData\\Vornak";
const std::string kRun = "C:\\ProgramData\\Vornak\\run";

}  // namespace

TEST(MachineFolderTest, EveryPartOfThePathIsCheckedAndOwnFoldersThatAreNotSoundAreRemade) {
    struct Case {
        const char* name;
        std::map<std::string, MachineFolderState> states;
        std::string failCreate, plantLinkAt, failMove;
        FolderProtectionResult expected;
        std::vector<std::string> calls;
    };
    const std::map<std::string, MachineFolderState> machine{{"C:\\", kFolder}, {kBase, kFolder}};
    const auto with = [&machine](std::map<std::string, MachineFolderState> more) {
        more.insert(machine.begin(), machine.end());
        return more;
    };
    const std::vector<std::string> lookAtBase{"inspect C:\\", "inspect " + kBase};
    const auto calls = [&lookAtBase](std::vector<std::string> rest) {
        std::vector<std::string> all = lookAtBase;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    const Case cases[] = {
        {"a fresh machine", machine, "", "", "", {},
         calls({"inspect " + kOwn, "create " + kOwn, "protect " + kOwn, "inspect " + kRun, "create " + kRun,
                "protect " + kRun})},
        {"made before by this program", with({{kOwn, kSound}, {kRun, kSound}}), "", "", "", {},
         calls({"inspect " + kOwn, "protect " + kOwn, "inspect " + kRun, "protect " + kRun})},
        {"made beforehand by a user, with a run folder and files inside", with({{kOwn, kFolder}, {kRun, kSound}}), "",
         "", "", {},
         calls({"inspect " + kOwn, "moveAside " + kOwn, "create " + kOwn, "protect " + kOwn, "inspect " + kRun,
                "create " + kRun, "protect " + kRun})},
        {"a junction in the run folder's place", with({{kOwn, kSound}, {kRun, kLink}}), "", "", "", {},
         calls({"inspect " + kOwn, "protect " + kOwn, "inspect " + kRun, "moveAside " + kRun, "create " + kRun,
                "protect " + kRun})},
        {"a file in the folder's place", with({{kOwn, kFile}}), "", "", "", {},
         calls({"inspect " + kOwn, "moveAside " + kOwn, "create " + kOwn, "protect " + kOwn, "inspect " + kRun,
                "create " + kRun, "protect " + kRun})},
        {"ProgramData is a junction", {{"C:\\", kFolder}, {kBase, kLink}}, "", "", "",
         {false, "reparse point in the path", 4395}, lookAtBase},
        {"the drive's root is a link", {{"C:\\", kLink}, {kBase, kFolder}}, "", "", "",
         {false, "reparse point in the path", 4395}, {"inspect C:\\"}},
        {"ProgramData is missing", {{"C:\\", kFolder}}, "", "", "", {false, "base folder", 3}, lookAtBase},
        {"ProgramData is a file", {{"C:\\", kFolder}, {kBase, kFile}}, "", "", "", {false, "base folder", 267},
         lookAtBase},
        {"something appears between the look and the create", machine, kOwn, "", "",
         {false, "CreateDirectoryW", 183}, calls({"inspect " + kOwn, "create " + kOwn})},
        {"a link planted between the create and the protection", machine, "", kRun, "",
         {false, "GetFileInformationByHandle", 4395},
         calls({"inspect " + kOwn, "create " + kOwn, "protect " + kOwn, "inspect " + kRun, "create " + kRun,
                "protect " + kRun})},
        {"a foreign folder that cannot be moved", with({{kOwn, kFolder}}), "", "", kOwn,
         {false, "MoveFileExW", 5}, calls({"inspect " + kOwn, "moveAside " + kOwn})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFolders api;
        api.states = c.states;
        api.failCreate = c.failCreate;
        api.plantLinkAt = c.plantLinkAt;
        api.failMove = c.failMove;
        const FolderProtectionResult result = prepareMachineFolder(api, kBase, {"Vornak", "run"});
        EXPECT_EQ(result.ok, c.expected.ok);
        EXPECT_EQ(std::string(result.step), std::string(c.expected.step));
        EXPECT_EQ(result.error, c.expected.error);
        EXPECT_EQ(api.calls, c.calls);
        if (result.ok) {
            EXPECT_TRUE(api.states[kOwn].protectedForAdministrators);
            EXPECT_TRUE(api.states[kRun].protectedForAdministrators);
        }
    }
}

TEST(MachineFolderTest, PosixPathsAreCheckedFromTheRoot) {
    ScriptedFolders api;
    api.states = {{"/", kFolder}, {"/var", kFolder}, {"/var/lib", kLink}};
    const FolderProtectionResult result = prepareMachineFolder(api, "/var/lib", {"vornak"}, '/');
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(api.calls, (std::vector<std::string>{"inspect /", "inspect /var", "inspect /var/lib"}));
    EXPECT_FALSE(prepareMachineFolder(api, "", {"vornak"}).ok);
}
