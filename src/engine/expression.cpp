// Evaluation. In an update a node computes the last bar alone and keeps its earlier cells, which is
// right only while nothing but the last bar differs from the previous run. `changed` carries the
// news that more does from an operand to everything computed from it.
#include "engine/expression.h"

#include <algorithm>

#include "engine/formular.h"
#include "engine/scoped_value.h"

namespace tovmir {
namespace {

// A scalar stands for every bar, so any other value is a change of all of them. The reader judges
// this, not the writer: a scalar variable can take several values in one run.
void NoteScalarChange(_qxresult& result, _qxresult& seen) {
  if (!result.IsSeries()) {
    result.changed = result.kind != seen.kind || result.subtype != seen.subtype ||
                     !IsIdentical(result.scalar, seen.scalar);
  }
  seen.SetKind(result.kind, result.subtype);
  seen.scalar = result.scalar;
}

}  // namespace

expression::expression(Id keyword, std::vector<_qxword> tokens, SelfReference selfReference)
    : m_keyword(keyword), m_tokens(std::move(tokens)), m_selfReference(selfReference) {}

expression::expression(const expression& other)
    : expression(other.m_keyword, other.m_tokens, other.m_selfReference) {}

void expression::Execute(CFormular& f) {
  // What an IF or a RETURN skipped in the previous run has missed that run's changes.
  const bool incremental = f.m_bIncremental && m_lastRun == f.m_runNumber - 1;
  m_lastRun = f.m_runNumber;
  if (f.m_callNesting == 0) f.m_bCallsCutOff = false;

  if (!m_root && !BuildOrder(f, kMaxNesting)) m_root.reset();
  if (m_root && m_selfReference != SelfReference::kNone) {
    EvaluateSelfReference(f, incremental);
  } else if (m_root) {
    Evaluate(f, incremental ? f.m_barCount - 1 : kAllBars);
  }
  SetEndState(f);
}

const _qxresult& expression::Result() const {
  static const _qxresult none;
  return m_root && m_root->result ? *m_root->result : none;
}

_qxresult* expression::FirstVariable() const {
  if (!m_root) return nullptr;
  return (m_root->operands.empty() ? *m_root : m_root->operands.front()).Variable();
}

void expression::SetEndState(CFormular& f) const {
  f.m_endState = m_keyword == Id::kBreak      ? EndState::kBreak
                 : m_keyword == Id::kContinue ? EndState::kContinue
                 : m_keyword == Id::kReturn   ? EndState::kReturn
                                              : EndState::kNormal;
  if (m_keyword == Id::kReturn) f.m_returnValue = Result();
  if (m_keyword == Id::kAutoFilter) f.m_bAutoFilter = true;
  if (f.m_bCallsCutOff && f.m_callNesting > 0) f.m_endState = EndState::kReturn;
}

void expression::Evaluate(CFormular& f, int bar) {
  const ScopedValue current(f.m_curBar, bar);
  EvalNode(f, *m_root);
}

void expression::EvaluateSelfReference(CFormular& f, bool incremental) {
  _qxresult& target = *FirstVariable();
  if (incremental && m_selfReference == SelfReference::kEarlierBars) {
    Evaluate(f, f.m_barCount - 1);
    if (!target.changed) return;
  }

  // Start from nothing, as a fresh calculation does, unless this run has assigned the target.
  if (incremental || !target.changed) {
    target.Free();
    target.subtype = Subtype::kUnset;
  }
  // Only the last evaluation sees the last bar's final values; an order or a box waits for it.
  const int last = f.m_barCount - 1;
  const bool barByBar = m_selfReference != SelfReference::kOnce && last > 0;
  {
    const ScopedValue acts(f.m_bActsNow, f.m_bActsNow && !barByBar);
    Evaluate(f, kAllBars);
  }
  if (m_selfReference == SelfReference::kOnce) return;

  const ScopedValue pass(m_inBarByBarPass, true);
  for (int bar = 1; bar <= last; ++bar) {
    const ScopedValue acts(f.m_bActsNow, f.m_bActsNow && bar == last);
    Evaluate(f, bar);
  }
  target.changed = true;
}

const _qxresult& expression::EvalNode(CFormular& f, Node& node) {
  if (node.sameAs) {
    if (node.sameAs->lastRun == f.m_runNumber) return *(node.result = node.sameAs->result);
    // Cannot happen while every earlier node runs first; should it, the node computes its own
    // result, over all bars, since its cells are not those of the previous run.
    const ScopedValue current(f.m_curBar, kAllBars);
    const ScopedValue same(node.sameAs, static_cast<const Node*>(nullptr));
    return EvalNode(f, node);
  }
  node.lastRun = f.m_runNumber;
  node.result = &node.own;
  // Its lead, in the statement before, computed it in the same pass (LinkFollower). Runs count
  // from 1.
  if (node.aheadRun == f.m_runNumber && node.aheadRun != 0) {
    NoteScalarChange(node.own, node.seen);
    return node.own;
  }
  switch (node.token.kind) {
    case TokenKind::kOperator:
    case TokenKind::kFunction:
      CallBuiltinFunction(f, node);
      break;
    case TokenKind::kUserFunction:
      CallLocalFunction(f, node);
      break;
    case TokenKind::kVariable:
      if (node.Variable()) node.result = node.Variable();
      break;
    case TokenKind::kParameter:
      node.own.SetScalar(f.m_params[node.token.value.ToId()]);
      break;
    case TokenKind::kConstant:
      node.own.SetScalar(node.token.value);
      break;
    case TokenKind::kKeyword:
    case TokenKind::kIdentifier:
      break;
  }
  NoteScalarChange(*node.result, node.seen);
  return *node.result;
}

void expression::CallBuiltinFunction(CFormular& f, Node& node) {
  if (node.follower && IsChainable(node) && MayLead(f, node)) return EvalWithFollower(f, node);
  // A bar-by-bar pass visits every bar anyway.
  const bool mayWiden = !m_inBarByBarPass;
  const ScopedValue current(f.m_curBar, node.alwaysWhole && mayWiden ? kAllBars : f.m_curBar);
  if (EvalOperands(f, node) && mayWiden) f.m_curBar = kAllBars;

  if (node.cache) node.result = &node.cache->result;
  if (!node.cache || node.cache->stale) Dispatch(f, node);
  node.result->changed = f.m_curBar == kAllBars;
}

// Says whether an operand changed as a whole, or is a series read as one value. Each is judged as
// soon as it is evaluated, since a later operand may note another change in a result they share.
bool expression::EvalOperands(CFormular& f, Node& node) {
  bool changed = false;
  const auto judge = [&node, &changed](size_t index) {
    const _qxresult& value = *node.operands[index].result;
    changed |= value.changed || (index < 32 && (node.valueArgs >> index & 1) && value.IsSeries());
  };
  for (size_t i = 0; i < node.operands.size(); ++i) {
    if (i + 1 < node.operands.size() &&
        MayEvaluateTogether(f, node.operands[i], node.operands[i + 1])) {
      const bool bridges = node.follower && node.token.kind == TokenKind::kOperator &&
                           node.operands.size() == 2 && MayLead(f, node);
      EvalTogether(f, node.operands[i], node.operands[i + 1], bridges ? &node : nullptr);
      judge(i++);
    } else {
      EvalNode(f, node.operands[i]);
    }
    judge(i);
  }
  return changed;
}

// Two calls of one recursive average side by side, as EMA(CLOSE,12)-EMA(CLOSE,26), may share one
// pass over the bars: the first's operands are evaluated, then the second's, then both calls. That
// order changes nothing where every routine of the expression is pure and the second's operands
// do not read the first's result, and only in a full evaluation, outside loops.
bool expression::MayEvaluateTogether(const CFormular& f, const Node& first,
                                     const Node& second) const {
  if (!MayShareAPass(f)) return false;
  if (!IsChainable(first) || second.routine != first.routine || !IsChainable(second)) return false;
  const auto readsFirst = [&first](const auto& self, const Node& node) -> bool {
    if (node.sameAs == &first) return true;
    return std::ranges::any_of(node.operands,
                               [&self](const Node& operand) { return self(self, operand); });
  };
  return !readsFirst(readsFirst, second);
}

// Where routines may run in one another's pass over the bars.
bool expression::MayShareAPass(const CFormular& f) const {
  return m_isPure && f.m_curBar == kAllBars && !f.m_bInLoop && !m_inBarByBarPass;
}

bool expression::IsChainable(const Node& node) {
  return node.token.kind == TokenKind::kFunction && !node.sameAs && !node.cache &&
         (node.routine == &CFormular::Func_EMA || node.routine == &CFormular::Func_SMA);
}

// `bridge` is the operator of the two, when its follower may run in their pass.
void expression::EvalTogether(CFormular& f, Node& first, Node& second, Node* bridge) {
  for (Node* node : {&first, &second}) {
    node->lastRun = f.m_runNumber;
    node->result = &node->own;
    EvalOperands(f, *node);
  }
  if (bridge) EvalFollowerOperands(f, *bridge->follower);
  DispatchTogether(f, first, second, bridge);
  for (Node* node : {&first, &second}) {
    node->own.changed = true;
    NoteScalarChange(node->own, node->seen);
  }
}

FuncArgs expression::ArgsOf(const Node& node) {
  FuncArgs args(node.token.id());
  for (const Node& operand : node.operands) args.Add(*operand.result);
  return args;
}

// The follower reads `input` in place of the variable that its statement names.
FuncArgs expression::FollowerArgs(const Node& follower, _qxresult& input) {
  FuncArgs args(follower.token.id());
  args.Add(input);
  for (size_t i = 1; i < follower.operands.size(); ++i) args.Add(*follower.operands[i].result);
  return args;
}

void expression::MarkAhead(const CFormular& f, Node& follower) {
  follower.aheadRun = f.m_runNumber;
  follower.own.changed = true;
}

[[gnu::noinline]] void expression::DispatchTogether(CFormular& f, Node& first, Node& second,
                                                    Node* bridge) {
  const FuncArgs firstArgs = ArgsOf(first);
  const FuncArgs secondArgs = ArgsOf(second);
  first.own.SetNull();
  second.own.SetNull();
  if (bridge) {
    Node& follower = *bridge->follower;
    const FuncArgs followerArgs = FollowerArgs(follower, first.own);
    follower.own.SetNull();
    if (f.RecurseTogetherFollowed(first.own, firstArgs, second.own, secondArgs, bridge->token.id(),
                                  follower.own, followerArgs)) {
      return MarkAhead(f, follower);
    }
  }
  if (!f.RecurseTogether(first.own, firstArgs, second.own, secondArgs)) {
    (f.*first.routine)(first.own, firstArgs);
    (f.*second.routine)(second.own, secondArgs);
  }
}

// A lead computes its follower only where two calls could pair (MayEvaluateTogether), and where the
// variable that the follower reads takes the lead's series whole.
bool expression::MayLead(const CFormular& f, const Node& lead) const {
  const _qxresult* const variable = lead.follower->operands.front().Variable();
  return MayShareAPass(f) && variable && variable->IsSeries();
}

// Constants and parameters, which the lead's statement may evaluate as well as the follower's.
void expression::EvalFollowerOperands(CFormular& f, Node& follower) {
  for (size_t i = 1; i < follower.operands.size(); ++i) EvalNode(f, follower.operands[i]);
}

void expression::EvalWithFollower(CFormular& f, Node& lead) {
  EvalOperands(f, lead);
  EvalFollowerOperands(f, *lead.follower);
  DispatchFollowed(f, lead);
  lead.own.changed = true;
}

[[gnu::noinline]] void expression::DispatchFollowed(CFormular& f, Node& lead) {
  Node& follower = *lead.follower;
  const FuncArgs leadArgs = ArgsOf(lead);
  const FuncArgs followerArgs = FollowerArgs(follower, lead.own);
  lead.own.SetNull();
  follower.own.SetNull();
  if (f.RecurseFollowed(lead.own, leadArgs, follower.own, followerArgs)) {
    MarkAhead(f, follower);
  } else {
    (f.*lead.routine)(lead.own, leadArgs);
  }
}

// Kept apart so that the argument block is not on the stack at every level of the recursion.
[[gnu::noinline]] void expression::Dispatch(CFormular& f, Node& node) const {
  if (!node.routine) return;
  const FuncArgs args = ArgsOf(node);

  // A global takes its initial value once, not in every run.
  if (m_keyword == Id::kGlobal && args.id() == Id::kAssign && args[0].subtype != Subtype::kUnset) {
    return;
  }

  // An operator's series that only the assignment reads goes over to the variable whole.
  bool takesCells = false;
  if (node.routine == &CFormular::Func_ASSIGN && f.m_curBar == kAllBars &&
      m_selfReference == SelfReference::kNone && node.operands.size() == 2) {
    const Node& value = node.operands[1];
    takesCells = value.token.kind == TokenKind::kOperator && !value.sameAs && !value.isShared &&
                 value.result == &value.own && value.own.IsSeries() && !value.own.IsDrawing();
  }

  _qxresult& result = *node.result;
  const ScopedValue current(f.m_curBar, node.cache && result.Count() == 0 ? kAllBars : f.m_curBar);
  // Only the earlier cells of a series may outlast a call; what a routine leaves out is empty. An
  // operator writes every cell, and so keeps its cells for that.
  const bool writesEveryCell = node.routine == &CFormular::ApplyOperator;
  if ((f.m_curBar == kAllBars && !writesEveryCell) || !result.IsSeries()) result.SetNull();
  if (takesCells) {
    f.AssignTakingCells(args[0], args[1]);
  } else {
    (f.*node.routine)(result, args);
  }
  if (node.cache) node.cache->stale = false;
  // What a loop computes counts towards the run's limit, which a loop that never ends reaches.
  if (f.m_bInLoop) {
    const bool allBars = f.m_curBar == kAllBars && result.IsSeries();
    f.CountLoopWork(kLoopStepWork + (allBars ? result.Count() : 1));
  }
}

[[gnu::noinline]] void expression::CallLocalFunction(CFormular& f, Node& node) {
  node.own.SetNull();
  if (node.function && !f.m_bCallsCutOff) {
    const ScopedValue current(f.m_curBar, kAllBars);
    const auto copy = std::make_unique<qxfunction>(*node.function);
    int index = 0;
    for (Node& operand : node.operands) copy->SetParamValue(index++, EvalNode(f, operand));
    copy->Call(f, node.own);
  }
  node.own.changed = true;
}

}  // namespace tovmir
