// What the editor and the function manager tell formula writers about each function and keyword.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/ids.h"

namespace tovmir {

// Category n is kCategoryNames[n - 1].
constexpr const wchar_t* kCategoryNames[] = {
    L"即时行情", L"基础信息", L"主力资金",   L"历史行情",   L"专业财务",   L"扩展数据", L"数据引用",
    L"数据统计", L"日历时间", L"数据时间",   L"交易所时间", L"数学函数",   L"逻辑函数", L"统计函数",
    L"指标函数", L"绘图函数", L"修饰函数",   L"颜色函数",   L"字符串函数", L"信息查询", L"系统函数",
    L"集合函数", L"交易系统", L"语法关键字", L"插件函数",   L"自定义函数"};

// The descriptions of these two are made when a function is registered, and never saved.
constexpr uint8_t kCategoryDllFunction = 25;
constexpr uint8_t kCategoryCustFunction = 26;

enum Visibility : uint8_t { kVisibleInTable = 1, kVisibleInTips = 2, kVisibleInBoth = 3 };

// As it is stored.
struct FuncDescHead {
  uint8_t category;
  uint8_t visibility;  // Visibility
  Id id;
  char name[64];
  char brief[64];
  uint8_t reserved;
  uint8_t spare[3];
};
static_assert(sizeof(FuncDescHead) == 136);

struct FuncDesc : FuncDescHead {
  std::string text;
};

// By name, and within one name in the order of adding. No calculation reads it.
inline std::multimap<std::string, FuncDesc, std::less<>> g_funcDescMap;

// Both cut the name, and the first also the brief, to fit.
void AddFuncDesc(Id id, uint8_t category, uint8_t visibility, std::string_view name,
                 std::string_view brief, std::string_view text, uint8_t reserved = 0);
void RemoveFuncDescs(std::string_view name);

}  // namespace tovmir
