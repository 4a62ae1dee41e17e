// One compiled expression: a tree of nodes, each of which keeps its result from run to run.
#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/func_table.h"
#include "engine/lexer.h"
#include "engine/result.h"

namespace tovmir {

class CFormular;
class qxfunction;

// The compiler and the evaluator recurse, on a host's thread that may have only 1 MB of stack.
// Every nested statement, pair of parentheses, call and link in a chain of operators is one level.
constexpr int kMaxNesting = 1000;

// A bar-data series, shared by every node that names it.
struct CacheResult {
  bool stale = true;  // not yet computed in this run
  _qxresult result;
};

class expression {
 public:
  // The calls of the main program's unconditional statements that name no variable, by a hash of
  // their subtrees, for the later such statements to take their results (expression_tree.cpp).
  class SharedCalls {
   public:
    void clear() {
      m_nodes.clear();
      m_lastValue = nullptr;
      m_lastTarget = nullptr;
    }

   private:
    friend class expression;
    std::unordered_multimap<uint64_t, void*> m_nodes;  // of Node
    // The value of the statement prepared last, where it may lead a recursive average of the next
    // statement, and the variable that it assigns.
    void* m_lastValue = nullptr;  // of Node
    const _qxresult* m_lastTarget = nullptr;
  };

  // How an assignment that reads its own target is computed.
  enum class SelfReference : uint8_t {
    kNone,
    // Bar by bar, each bar seeing the bars before it. An update computes the last bar alone.
    kEarlierBars,
    // Bar by bar, and over all bars in an update too.
    kWholeSeries,
    // Once, over all bars. This is a trading signal, which sees itself without values.
    kOnce,
  };

  struct Shape {
    enum class Fault : uint8_t { kNone, kType, kTooDeep };

    Fault fault = Fault::kNone;
    int faultWord = 0;
    ResultKind kind = ResultKind::kNone;
    bool isDrawing = false;
  };

  // `keyword` is that of the statement it is part of, or Id::kNone.
  expression(Id keyword, std::vector<_qxword> tokens, SelfReference selfReference);

  // The copy binds its variables anew when it first executes.
  expression(const expression& other);

  // Builds the tree, in at most `maxNesting` levels, and checks that every operand has a value.
  Shape Prepare(CFormular& f, int maxNesting);

  // Marks a statement of the main program that every run executes, in order; before Prepare.
  void MarkUnconditional() { m_isUnconditional = true; }
  int Nesting() const { return m_nesting; }

  // Also sets the formula's end state.
  void Execute(CFormular& f);

  // These two hold after Execute. The variable is the one that the first token names, if any.
  const _qxresult& Result() const;
  _qxresult* FirstVariable() const;

 private:
  class Builder;

  // A subtree's hash, and whether it names no variable (expression_tree.cpp).
  struct Summary {
    uint64_t hash = 0;
    bool namesNoVariable = false;
  };

  struct Node {
    _qxword token;  // a variable's value is a pointer to its _qxresult, or null when unbound
    std::vector<Node> operands;
    Routine routine = nullptr;             // of an operator or a function
    bool alwaysWhole = false;              // the function has flags
    uint32_t valueArgs = 0;                // of the function's registration
    CacheResult* cache = nullptr;          // of a bar-data word
    const qxfunction* function = nullptr;  // declared in the text

    // An earlier node that computes the same from the same, in this expression or in an earlier
    // unconditional one, whose result this one takes instead of computing it again.
    const Node* sameAs = nullptr;
    bool isShared = false;  // some node's sameAs
    Summary summary;
    uint64_t lastRun = 0;  // the run that last evaluated it

    // The recursive average of the next statement that reads what this node computes, and may be
    // computed in the same pass over the bars; and, in that follower, the run in which it was.
    Node* follower = nullptr;
    uint64_t aheadRun = 0;

    _qxresult own;
    _qxresult* result = nullptr;  // of the last evaluation: its own, a variable's or the cache's
    _qxresult seen;               // that result without its cells, to tell when a scalar changes

    _qxresult* Variable() const { return static_cast<_qxresult*>(token.value.GetPtr()); }
  };

  // expression_tree.cpp
  bool BuildOrder(CFormular& f, int maxNesting);
  static Shape CheckNode(const Node& node);
  void ShareRepeats(SharedCalls& shared);
  void LinkFollower(SharedCalls& shared);
  static bool IsChainable(const Node& node);

  // expression.cpp
  void Evaluate(CFormular& f, int bar);
  void EvaluateSelfReference(CFormular& f, bool incremental);
  const _qxresult& EvalNode(CFormular& f, Node& node);
  void CallBuiltinFunction(CFormular& f, Node& node);
  bool EvalOperands(CFormular& f, Node& node);
  bool MayShareAPass(const CFormular& f) const;
  bool MayEvaluateTogether(const CFormular& f, const Node& first, const Node& second) const;
  void EvalTogether(CFormular& f, Node& first, Node& second, Node* bridge);
  static void DispatchTogether(CFormular& f, Node& first, Node& second, Node* bridge);
  bool MayLead(const CFormular& f, const Node& lead) const;
  void EvalFollowerOperands(CFormular& f, Node& follower);
  void EvalWithFollower(CFormular& f, Node& lead);
  static void DispatchFollowed(CFormular& f, Node& lead);
  static FuncArgs ArgsOf(const Node& node);
  static FuncArgs FollowerArgs(const Node& follower, _qxresult& input);
  static void MarkAhead(const CFormular& f, Node& follower);
  void CallLocalFunction(CFormular& f, Node& node);
  void Dispatch(CFormular& f, Node& node) const;
  void SetEndState(CFormular& f) const;

  const Id m_keyword;
  const std::vector<_qxword> m_tokens;  // in source order
  const SelfReference m_selfReference;
  std::optional<Node> m_root;
  // Its every call is of a pure routine (expression_tree.cpp), so that the order of two calls'
  // operands cannot change what either computes.
  bool m_isPure = false;
  bool m_isUnconditional = false;
  int m_nesting = 0;
  std::optional<uint64_t> m_lastRun;
  bool m_inBarByBarPass = false;
};

}  // namespace tovmir
