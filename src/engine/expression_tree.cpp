// From an expression's tokens to its tree, and the check of that tree.
#include <algorithm>
#include <bit>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/expression.h"
#include "engine/formular.h"

namespace tovmir {

namespace {

// The routines that compute their result from their arguments alone: they ask no host, draw no
// random number, write no variable and keep nothing from one call to the next but their result.
bool IsPure(Routine routine) {
  static constexpr Routine kPure[] = {
      &CFormular::ApplyOperator, &CFormular::Func_MA,      &CFormular::Func_EMA,
      &CFormular::Func_SMA,      &CFormular::Func_DMA,     &CFormular::Func_MEMA,
      &CFormular::Func_WMA,      &CFormular::Func_SUM,     &CFormular::Func_COUNT,
      &CFormular::Func_HHV,      &CFormular::Func_LLV,     &CFormular::Func_HHVBARS,
      &CFormular::Func_LLVBARS,  &CFormular::Func_REF,     &CFormular::Func_STD,
      &CFormular::Func_STDP,     &CFormular::Func_VAR,     &CFormular::Func_VARP,
      &CFormular::Func_AVEDEV,   &CFormular::Func_DEVSQ,   &CFormular::Func_STDDEV,
      &CFormular::Func_MATH,     &CFormular::Func_IF,      &CFormular::Func_NOT,
      &CFormular::Func_CROSS,    &CFormular::Func_BETWEEN,
  };
  return std::ranges::find(kPure, routine) != std::end(kPure);
}

constexpr uint64_t kHashPrime = 0x100000001B3u;

// A token's kind and value; a variable's value is the pointer to its result.
uint64_t HashOf(const _qxword& token) {
  uint64_t value =
      static_cast<uint64_t>(token.kind) << 8 | static_cast<uint64_t>(token.value.GetTag());
  if (token.value.IsText()) {
    value ^= std::hash<std::string_view>()(token.value.ToString());
  } else if (token.value.GetPtr()) {
    value ^= reinterpret_cast<uintptr_t>(token.value.GetPtr());
  } else {
    value ^= std::bit_cast<uint64_t>(token.value.ToDouble());
  }
  return value * kHashPrime;
}

bool IsSameToken(const _qxword& a, const _qxword& b) {
  return a.kind == b.kind && IsIdentical(a.value, b.value);
}

// Whether a call of the routine may reach outside the formula: the host, a plug-in, the remote
// client or another formula, any of which might change the host's bars.
bool CallsOut(const FuncData& data) {
  if (data.flags != FuncFlags::kNone) return true;  // as RAND, which shares MATH's routine
  if (IsPure(data.routine)) return false;
  static constexpr Routine kWithin[] = {
      &CFormular::Func_ASSIGN,  &CFormular::Func_GETARRAYITEM, &CFormular::Func_SETARRAYITEM,
      &CFormular::Func_BARINFO, &CFormular::Func_DATACOUNT,
  };
  if (std::ranges::find(kWithin, data.routine) != std::end(kWithin)) return false;
  // The prices read only the bars; the expiry and the bond yields ask the host.
  return data.routine != &CFormular::Func_HISDATA || data.id == Id::kHisExpDays ||
         data.id == Id::kHisExpDate || data.id == Id::kBondYield;
}

}  // namespace

// Ranges of tokens are inclusive. The parser has seen to it that the brackets match.
class expression::Builder {
 public:
  Builder(CFormular& f, const std::vector<_qxword>& tokens, int maxNesting)
      : m_formula(f), m_tokens(tokens), m_maxNesting(maxNesting) {}

  void Build(Node& root) {
    const int last = static_cast<int>(m_tokens.size()) - 1;
    int at = last;
    while (at > 0 && !IsAssignment(IdAt(at))) --at;
    if (at == 0) return BuildRange(root, 0, last, 1);

    const bool toElement = IdAt(at - 1) == Id::kCloseBracket;
    BindInternal(root, toElement ? Id::kSetArrayItem : Id::kAssign, at);
    AddOperand(root, 0, 0, 1);
    if (toElement) AddOperand(root, 2, at - 2, 1);
    AddOperand(root, at + 1, last, 1);
  }

  // Above the limit when the tree was left unfinished.
  int Nesting() const { return m_nesting; }

 private:
  Id IdAt(int index) const { return m_tokens[index].id(); }

  void AddOperand(Node& parent, int first, int last, int parentLevel) {
    if (first <= last) BuildRange(parent.operands.emplace_back(), first, last, parentLevel + 1);
  }

  void BuildRange(Node& node, int first, int last, int level) {
    while (IdAt(first) == Id::kOpenParen && Closing(first) == last) ++first, --last, ++level;
    m_nesting = std::max(m_nesting, level);
    if (m_nesting > m_maxNesting) return;

    if (const int split = FindSplit(first, last); split >= 0) {
      Bind(node, m_tokens[split]);
      node.operands.reserve(2);
      if (!IsUnaryOperator(IdAt(split))) AddOperand(node, first, split - 1, level);
      AddOperand(node, split + 1, last, level);
    } else if (first < last && IdAt(first + 1) == Id::kOpenBracket) {
      BindInternal(node, Id::kGetArrayItem, first + 1);
      AddOperand(node, first, first, level);
      AddOperand(node, first + 2, Closing(first + 1) - 1, level);
    } else {
      // Anything after the operand or the call is an attribute word that lacks its comma.
      Bind(node, m_tokens[first]);
      if (first < last && IdAt(first + 1) == Id::kOpenParen) AddArguments(node, first + 1, level);
    }
  }

  void AddArguments(Node& call, int open, int level) {
    const int close = Closing(open);
    // A node is large: its operands are not moved as they grow.
    size_t count = 1;
    for (int at = open + 1; at < close; at = Next(at)) count += IdAt(at) == Id::kComma;
    call.operands.reserve(count);
    int first = open + 1;
    for (int at = first; at <= close; at = Next(at)) {
      if (at < close && IdAt(at) != Id::kComma) continue;
      AddOperand(call, first, at - 1, level);
      first = at + 1;
    }
  }

  // The last of the loosest operators outside brackets, so that equal ones bind to the left; or -1.
  int FindSplit(int first, int last) const {
    int split = -1;
    for (int at = first; at < last; at = Next(at)) {
      if (m_tokens[at].kind != TokenKind::kOperator || IsOpening(IdAt(at))) continue;
      if (split < 0 || Precedence(IdAt(at)) <= Precedence(IdAt(split))) split = at;
    }
    return split;
  }

  // Steps over a whole bracket.
  int Next(int at) const { return (IsOpening(IdAt(at)) ? Closing(at) : at) + 1; }

  int Closing(int open) const { return FindClosing(m_tokens, open); }

  void BindInternal(Node& node, Id id, int at) {
    Bind(node, _qxword::WithId(TokenKind::kFunction, id, m_tokens[at].word));
  }

  // Looks up, once, all that the node needs at every evaluation.
  [[gnu::noinline]] void Bind(Node& node, const _qxword& token) {
    node.token = token;
    if (token.kind == TokenKind::kOperator) {
      node.routine = &CFormular::ApplyOperator;
    } else if (token.kind == TokenKind::kFunction) {
      const FuncData& data = GetFuncData(token.id());
      node.routine = data.routine;
      if (CallsOut(data)) m_formula.m_bCallsOut = true;
      node.alwaysWhole = data.flags != FuncFlags::kNone;
      node.valueArgs = data.valueArgs;
      if (data.kind == FuncKind::kBarData) node.cache = &m_formula.m_cache[token.id()];
    } else if (token.kind == TokenKind::kVariable) {
      LocalValue* variable = m_formula.FindVariable(token.value.ToString());
      node.token.value.SetPtr(variable ? &variable->value : nullptr);
    } else if (token.kind == TokenKind::kUserFunction) {
      node.function = m_formula.FindLocalFunction(token.value.ToString());
    }
  }

  CFormular& m_formula;
  const std::vector<_qxword>& m_tokens;
  const int m_maxNesting;
  int m_nesting = 0;
};

bool expression::BuildOrder(CFormular& f, int maxNesting) {
  if (m_tokens.empty()) return true;
  Builder builder(f, m_tokens, maxNesting);
  builder.Build(m_root.emplace(Node{}));
  m_nesting = builder.Nesting();
  if (m_nesting > maxNesting) return false;
  ShareRepeats(f.m_sharedCalls);
  LinkFollower(f.m_sharedCalls);
  return true;
}

// A recursive average of the variable that the statement before assigned, as DEA:EMA(DIF,9) after
// DIF:EMA(CLOSE,12)-EMA(CLOSE,26), or D:SMA(K,3,1) after K:SMA(RSV,3,1), may be computed in the
// pass over the bars that computes that variable, so that their chains of divisions overlap. Both
// are unconditional statements of the main program, one after the other, so that nothing assigns
// the variable between them, and both are pure. The lead is the value of its statement: a
// recursive average, or two joined by +, - or *; the follower is the value of its own, and its
// other operands are constants or parameters.
void expression::LinkFollower(SharedCalls& shared) {
  Node* const lead = static_cast<Node*>(std::exchange(shared.m_lastValue, nullptr));
  const _qxresult* const leadTarget = std::exchange(shared.m_lastTarget, nullptr);
  if (!m_isUnconditional || !m_isPure || m_selfReference != SelfReference::kNone) return;
  if (m_root->token.id() != Id::kAssign || m_root->operands.size() != 2) return;
  _qxresult* const target = m_root->operands[0].Variable();
  Node& value = m_root->operands[1];
  if (!target || value.sameAs || value.isShared) return;

  const auto isConstant = [](const Node& node) {
    return node.token.kind == TokenKind::kConstant || node.token.kind == TokenKind::kParameter;
  };
  if (lead && IsChainable(value) && value.operands.size() >= 2 &&
      value.operands.front().Variable() == leadTarget && leadTarget != target &&
      std::all_of(std::next(value.operands.begin()), value.operands.end(), isConstant)) {
    lead->follower = &value;
  }

  const Id id = value.token.id();
  const bool joinsTwo = value.token.kind == TokenKind::kOperator && value.operands.size() == 2 &&
                        (id == Id::kAdd || id == Id::kSubtract || id == Id::kMultiply) &&
                        IsChainable(value.operands[0]) &&
                        value.operands[1].routine == value.operands[0].routine &&
                        IsChainable(value.operands[1]);
  if (IsChainable(value) || joinsTwo) {
    shared.m_lastValue = &value;
    shared.m_lastTarget = target;
  }
}

// Within one expression a repeated call, such as both LLV(LOW,9) of KDJ's RSV, is computed once:
// the operands are evaluated left to right and whole, so the first is complete before the second is
// reached, and in every run and mode they agree. Only an expression of constants, parameters,
// variables, bar data and pure routines is shared, since nothing in it can write a variable between
// the two. The key of a node is its token and the keys of its operands.
void expression::ShareRepeats(SharedCalls& shared) {
  bool pure = true;
  const auto check = [&pure](const auto& self, const Node& node, bool isRoot) -> void {
    switch (node.token.kind) {
      case TokenKind::kConstant:
      case TokenKind::kParameter:
        break;
      case TokenKind::kVariable:
        pure &= node.Variable() != nullptr;
        break;
      case TokenKind::kOperator:
      case TokenKind::kFunction: {
        const bool assigns =
            isRoot && (node.token.id() == Id::kAssign || node.token.id() == Id::kSetArrayItem);
        pure &= assigns || node.cache || (!node.alwaysWhole && IsPure(node.routine));
        break;
      }
      default:
        pure = false;
    }
    for (const Node& operand : node.operands) self(self, operand, false);
  };
  check(check, *m_root, true);
  m_isPure = pure;
  if (!pure) return;

  // Each subtree's hash, and whether it names no variable; then the nodes in the order of
  // evaluation: a node whose like has been computed before it takes that one's result, and its
  // operands are never reached. An unconditional statement of the main program also takes the
  // results of the earlier ones, and gives its own to the later ones, where no variable is named:
  // what such a call computes stays the same for the rest of the run.
  const auto summarise = [](const auto& self, Node& node) -> void {
    node.summary = {HashOf(node.token), node.token.kind != TokenKind::kVariable};
    for (Node& operand : node.operands) {
      self(self, operand);
      node.summary.hash = (node.summary.hash ^ operand.summary.hash) * kHashPrime;
      node.summary.namesNoVariable &= operand.summary.namesNoVariable;
    }
  };
  summarise(summarise, *m_root);

  const auto same = [](const auto& self, const Node& a, const Node& b) -> bool {
    if (!IsSameToken(a.token, b.token) || a.operands.size() != b.operands.size()) return false;
    for (size_t i = 0; i < a.operands.size(); ++i) {
      if (!self(self, a.operands[i], b.operands[i])) return false;
    }
    return true;
  };
  const auto find = [&same](const auto& nodes, uint64_t key, const Node& node) -> const Node* {
    const auto [first, last] = nodes.equal_range(key);
    for (auto at = first; at != last; ++at) {
      Node* other = static_cast<Node*>(at->second);
      if (same(same, *other, node)) {
        other->isShared = true;
        return other;
      }
    }
    return nullptr;
  };
  std::unordered_multimap<uint64_t, void*> computed;  // of Node
  computed.reserve(m_tokens.size());
  const auto visit = [&](const auto& self, Node& node) -> void {
    const bool shareable = !node.operands.empty() && !node.cache;
    const Summary summary = node.summary;
    const bool sharedOnward = shareable && m_isUnconditional && summary.namesNoVariable;
    if (shareable) {
      node.sameAs = find(computed, summary.hash, node);
      if (!node.sameAs && sharedOnward) node.sameAs = find(shared.m_nodes, summary.hash, node);
      if (node.sameAs) return;
    }
    for (Node& operand : node.operands) self(self, operand);
    if (shareable) computed.emplace(summary.hash, &node);
    if (sharedOnward) shared.m_nodes.emplace(summary.hash, &node);
  };
  visit(visit, *m_root);
}

expression::Shape expression::Prepare(CFormular& f, int maxNesting) {
  if (!BuildOrder(f, maxNesting)) return {Shape::Fault::kTooDeep, m_tokens.front().word};
  return m_root ? CheckNode(*m_root) : Shape();
}

expression::Shape expression::CheckNode(const Node& node) {
  const Id id = node.token.id();
  const Shape fault = {Shape::Fault::kType, node.token.word};
  const size_t operandCount = node.operands.size();

  if (id == Id::kAssign) {
    _qxresult* target = operandCount == 2 ? node.operands[0].Variable() : nullptr;
    if (!target) return fault;
    Shape shape = CheckNode(node.operands[1]);
    if (shape.fault != Shape::Fault::kNone) return shape;
    if (shape.kind == ResultKind::kNone) return fault;
    // A declared variable, or a loop's counter, is a scalar or a series as its first value is.
    if (target->kind == ResultKind::kNone) target->kind = shape.kind;
    shape.kind = target->kind;
    return shape;
  }

  if (node.token.kind == TokenKind::kOperator && !(IsBinaryOperator(id) && operandCount == 2) &&
      !(IsUnaryOperator(id) && operandCount == 1)) {
    return fault;
  }

  Shape shape = {.kind = ResultKind::kScalar};
  for (const Node& operand : node.operands) {
    const Shape operandShape = CheckNode(operand);
    if (operandShape.fault != Shape::Fault::kNone) return operandShape;
    if (operandShape.kind == ResultKind::kNone || operandShape.isDrawing) return fault;
    shape.kind = std::max(shape.kind, operandShape.kind);
  }

  if (node.token.kind == TokenKind::kFunction) {
    const FuncData& data = GetFuncData(id);
    if (data.resultType != ResultType::kLikeArgs) {
      shape.kind = static_cast<ResultKind>(data.resultType);
    }
    shape.isDrawing = data.kind == FuncKind::kDrawing;
  } else if (node.token.kind == TokenKind::kVariable) {
    if (!node.Variable()) return fault;
    shape.kind = node.Variable()->kind;
  } else if (node.token.kind == TokenKind::kUserFunction) {
    if (!node.function) return fault;
    shape.kind = node.function->m_resultKind;
  }
  return shape;
}

}  // namespace tovmir
