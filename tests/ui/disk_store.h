// A store on folders of the real disk, for the tests of the dialogs that change its files.
#pragma once

#include <gtest/gtest.h>

#include "store/global_manage.h"
#include "support/fake_disk.h"
#include "support/stored_bytes.h"
#include "support/temp_folder.h"

namespace tovmir {

// The system's and the user's folders hold nothing until a test writes there; Start() reads them.
class DiskStoreTest : public testing::Test {
 protected:
  ~DiskStoreTest() override { store.Release(); }

  // As the host's next start.
  void Start(bool sysEditMode = false) {
    store.Release();
    ASSERT_TRUE(store.Init(m_sys.Path().c_str(), m_user.Path().c_str(), sysEditMode, 0));
  }

  // The system's three formula files, with no formula in them.
  void WriteEmptySystemFiles() const {
    for (const char* name : {"QxJsIndex2.ids", "QxTjIndex2.ids", "QxJyIndex2.ids"}) {
      m_sys.Write(name, Aes(StoredFile("QXINXSYS02", {})));
    }
  }

  MessageLog messages;  // of the store
  const TempFolder m_sys;
  const TempFolder m_user;
  QXGlobalManage store;
};

}  // namespace tovmir
