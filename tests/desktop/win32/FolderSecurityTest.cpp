// Windows lane: the file-system calls behind the machine's run folder and the protected folders,
// on real folders, files and links. Where Wine keeps no security descriptors, what the calls do is
// checked and the descriptor's content is left to Windows.
#include "common/win32/Utf8.h"
#include "desktop/FolderProtection.h"
#include "desktop/MachineFolder.h"
#include "desktop/win32/FolderSecurityWin32.h"

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

namespace vornak {
namespace {

std::string utf8(const std::wstring& w) { return win32::narrowToUtf8(w); }

// A fresh, empty folder under the temporary folder.
std::wstring freshFolder(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + name + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(GetTickCount64());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

bool isReparsePoint(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A junction (mount point) at `link` to `target`, as an unelevated user can plant one.
bool makeJunction(const std::wstring& link, const std::wstring& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::wstring substitute = L"\\??\\" + target;
    const USHORT substituteBytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
    const USHORT printBytes = static_cast<USHORT>(target.size() * sizeof(wchar_t));
    // REPARSE_DATA_BUFFER's mount-point form, laid out by hand (mingw's headers keep it in the DDK).
    std::vector<BYTE> buffer(8 + 8 + substituteBytes + 2 + printBytes + 2, 0);
    auto put16 = [&buffer](std::size_t at, USHORT v) { std::memcpy(&buffer[at], &v, 2); };
    const DWORD tag = 0xA0000003;  // IO_REPARSE_TAG_MOUNT_POINT
    std::memcpy(&buffer[0], &tag, 4);
    put16(4, static_cast<USHORT>(buffer.size() - 8));
    put16(8, 0);
    put16(10, substituteBytes);
    put16(12, static_cast<USHORT>(substituteBytes + 2));
    put16(14, printBytes);
    std::memcpy(&buffer[16], substitute.data(), substituteBytes);
    std::memcpy(&buffer[16 + substituteBytes + 2], target.data(), printBytes);
    DWORD returned = 0;
    const bool set = DeviceIoControl(h, 0x000900A4 /* FSCTL_SET_REPARSE_POINT */, buffer.data(),
                                     static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
    CloseHandle(h);
    return set && isReparsePoint(link);
}

// A folder link at `link` to `target` (a junction, else a symbolic link), or false where this
// system makes neither.
bool makeFolderLink(const std::wstring& link, const std::wstring& target) {
    if (makeJunction(link, target)) return true;
    RemoveDirectoryW(link.c_str());
    return CreateSymbolicLinkW(link.c_str(), target.c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
           isReparsePoint(link);
}

// The machine folder's calls, recorded on their way to the real ones.
class Recording final : public MachineFolderApi {
public:
    std::vector<std::string> calls;
    MachineFolderState inspect(const std::string& path) override { return win32::machineFolderApi().inspect(path); }
    FolderProtectionResult create(const std::string& path) override {
        calls.push_back("create");
        return win32::machineFolderApi().create(path);
    }
    FolderProtectionResult protect(const std::string& path) override {
        calls.push_back("protect");
        return win32::machineFolderApi().protect(path);
    }
    FolderProtectionResult moveAside(const std::string& path) override {
        calls.push_back("moveAside");
        return win32::machineFolderApi().moveAside(path);
    }
};

}  // namespace

TEST(FolderSecurityWin32, InspectSeesFoldersFilesAndLinksAsThemselves) {
    const std::wstring base = freshFolder(L"vornak inspect ");
    MachineFolderApi& api = win32::machineFolderApi();
    EXPECT_FALSE(api.inspect(utf8(base + L"\\absent")).exists);
    const MachineFolderState folder = api.inspect(utf8(base));
    EXPECT_TRUE(folder.exists && folder.directory && !folder.reparsePoint);
    EXPECT_FALSE(folder.protectedForAdministrators) << "a folder with the inherited rights of the temporary folder";

    const std::wstring file = base + L"\\file";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    const MachineFolderState asFile = api.inspect(utf8(file));
    EXPECT_TRUE(asFile.exists && !asFile.directory);

    const std::wstring link = base + L"\\link";
    if (!makeFolderLink(link, base)) GTEST_SKIP() << "this system makes no folder links";
    const MachineFolderState asLink = api.inspect(utf8(link));
    EXPECT_TRUE(asLink.exists && asLink.reparsePoint);
}

TEST(FolderSecurityWin32, ProtectionThroughTheHandleRefusesALinkAndAFile) {
    const std::wstring base = freshFolder(L"vornak handle ");
    const std::wstring real = base + L"\\real";
    ASSERT_TRUE(CreateDirectoryW(real.c_str(), nullptr));
    const FolderProtectionResult onFolder = win32::protectFolderThroughHandle(real);
    EXPECT_TRUE(onFolder.ok) << onFolder.step << " " << onFolder.error;

    const std::wstring file = base + L"\\file";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(win32::protectFolderThroughHandle(file).error, static_cast<std::uint32_t>(ERROR_DIRECTORY));

    // A link planted where the folder was looked at: its target never gets the change.
    const std::wstring target = base + L"\\target";
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    const std::wstring link = base + L"\\planted";
    if (!makeFolderLink(link, target)) GTEST_SKIP() << "this system makes no folder links";
    const FolderProtectionResult onLink = win32::protectFolderThroughHandle(link);
    EXPECT_FALSE(onLink.ok);
    EXPECT_EQ(onLink.error, static_cast<std::uint32_t>(win32::kReparsePointEncountered));
    EXPECT_FALSE(win32::machineFolderApi().inspect(utf8(target)).protectedForAdministrators);

    // The private folder removes a link in its place and makes a real folder there.
    const FolderProtectionResult replaced = protectPrivateFolder(utf8(link));
    EXPECT_TRUE(replaced.ok) << replaced.step << " " << replaced.error;
    const DWORD attributes = GetFileAttributesW(link.c_str());
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_NE(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES) << "the link's target stays";
}

TEST(FolderSecurityWin32, TheMachineFolderIsMadeUnderItsBaseAndAForeignOneIsMovedAside) {
    const std::wstring base = freshFolder(L"vornak machine ");
    // Made beforehand by someone else, with a file inside.
    ASSERT_TRUE(CreateDirectoryW((base + L"\\Vornak").c_str(), nullptr));
    HANDLE planted = CreateFileW((base + L"\\Vornak\\xray.json").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(planted, INVALID_HANDLE_VALUE);
    CloseHandle(planted);

    Recording api;
    const FolderProtectionResult first = prepareMachineFolder(api, utf8(base), {"Vornak", "run"});
    ASSERT_TRUE(first.ok) << first.step << " " << first.error;
    EXPECT_EQ(api.calls, (std::vector<std::string>{"moveAside", "create", "protect", "create", "protect"}));
    EXPECT_EQ(GetFileAttributesW((base + L"\\Vornak\\xray.json").c_str()), INVALID_FILE_ATTRIBUTES)
        << "nothing of the foreign folder is kept";
    EXPECT_NE(GetFileAttributesW((base + L"\\Vornak\\run").c_str()), INVALID_FILE_ATTRIBUTES);
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((base + L"\\Vornak.foreign-*").c_str(), &found);
    EXPECT_NE(search, INVALID_HANDLE_VALUE) << "the foreign folder was moved aside, not entered or deleted";
    if (search != INVALID_HANDLE_VALUE) FindClose(search);

    api.calls.clear();
    const FolderProtectionResult again = prepareMachineFolder(api, utf8(base), {"Vornak", "run"});
    ASSERT_TRUE(again.ok) << again.step << " " << again.error;
    if (!win32::machineFolderApi().inspect(utf8(base + L"\\Vornak")).protectedForAdministrators)
        GTEST_SKIP() << "this Wine keeps no security descriptors on files";
    EXPECT_EQ(api.calls, (std::vector<std::string>{"protect", "protect"})) << "its own folders are kept";
}

TEST(FolderSecurityWin32, ProgramDataIsTheShellsFolder) {
    const std::wstring folder = win32::programDataFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    const auto run = machineRunFolder();
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(*run, utf8(folder) + "\\Vornak\\run");
}

}  // namespace vornak
