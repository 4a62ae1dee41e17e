// What the library does, as it goes, with the client of remote strategies beside the test programs,
// which notes each client destroyed.
#include "dll/dll_fixture.h"
#include "platform/platform.h"

namespace tovmir {
namespace {

// Freed by the host, the library destroys the formula objects that the host left, and with them
// their clients, while the client's library is still there. The test holds that library too, to ask
// it afterwards.
TEST_F(DllTest, FreeingTheLibraryDestroysTheClientsOfTheArraysLeft) {
  const HMODULE client = LoadLibraryW(L"ClientPlugin.dll");
  ASSERT_NE(client, nullptr);
  const auto destroyed = reinterpret_cast<int(__cdecl*)()>(
      reinterpret_cast<void*>(GetProcAddress(client, "TestDestroyedCount")));
  ASSERT_EQ(Init(10), 1);
  ASSERT_NE(Call<void*>("CreateOutObject"), nullptr);
  const int before = destroyed();
  Unload();
  EXPECT_EQ(destroyed(), before + 1);
  FreeLibrary(client);
}

// When the process ends, the client's library may have been detached before this one: the library
// leaves the formula objects as they are and calls no client. The client notes in a file what it
// was asked.
TEST_F(DllTest, AProcessThatEndsWithArraysLeftCallsNoClient) {
  const std::string log = m_user.Path("client.log");
  const std::pair<const char*, std::string> kEnvironment[] = {{"TOVMIR_CLIENT_LOG", log},
                                                              {"TOVMIR_EXIT_SYS", m_sys.Path()},
                                                              {"TOVMIR_EXIT_USER", m_user.Path()}};
  for (const auto& [name, value] : kEnvironment) SetEnvironmentVariableA(name, value.c_str());
  std::string program = HostDirectory() + "\\exit_host.exe";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  const bool started = CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, false, 0, nullptr,
                                      nullptr, &startup, &process);
  for (const auto& [name, value] : kEnvironment) SetEnvironmentVariableA(name, nullptr);
  ASSERT_TRUE(started);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(ContentOf(log), "create\n");
}

}  // namespace
}  // namespace tovmir
