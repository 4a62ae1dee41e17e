// The groups into which the dialogs and the host sort the indicators of each type.
#include "engine/text.h"
#include "store/global_manage.h"

namespace tovmir {
namespace {

constexpr size_t kMaxValueLength = 255;

struct GroupKey {
  IndexType type;
  const char* key;
  const wchar_t* defaultValue;
};

constexpr GroupKey kGroupKeys[] = {
    {kTypeIndicator, "jishu", L"大势型,超买超卖型,趋势型,成交量型,均线型,通道型,特色型,秋弦推荐"},
    {kTypeCondition, "tiaojian",
     L"指标条件选股,基本面选股,即时盘中选股,走势特征选股,形态特征选股,秋弦推荐"},
    {kTypeTradingSystem, "jiaoyi", L""},
    {kTypeColorKLine, "kline", L""},
};

std::vector<std::string> SplitNames(std::string_view value) {
  std::vector<std::string> names;
  while (!value.empty()) {
    const size_t end = std::min(value.find(','), value.size());
    const size_t start = std::min(value.find_first_not_of(" \t\n\v\f\r"), end);
    names.emplace_back(value.substr(start, end - start));
    value.remove_prefix(std::min(end + 1, value.size()));
  }
  return names;
}

}  // namespace

void QXGlobalManage::LoadGroupNames() {
  for (const GroupKey& group : kGroupKeys) {
    const std::string value = ReadIniValue(PathIn(m_sysDir, "QxIndex.ini"), "Config", group.key)
                                  .value_or(WideToGbk(group.defaultValue));
    std::vector<std::string> names = SplitNames(CutText(value, kMaxValueLength));
    names.push_back(WideToGbk(L"其他类型"));
    m_groupNames[group.type] = std::move(names);
  }
}

int QXGlobalManage::GetGroupNum(uint16_t type) const {
  const auto found = m_groupNames.find(type);
  return found == m_groupNames.end() ? 0 : static_cast<int>(found->second.size());
}

const char* QXGlobalManage::GetGroupName(uint16_t type, int index) const {
  return GetGroupID(type, index) < 0 ? nullptr : m_groupNames.at(type)[index].c_str();
}

int QXGlobalManage::GetGroupID(uint16_t type, int index) const {
  const int count = GetGroupNum(type);
  if (index < 0 || index >= count) return -1;
  return index == count - 1 ? kOtherGroupId : index;
}

}  // namespace tovmir
