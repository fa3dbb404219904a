/*
 * Turns the token list from Tokenize into a Program tree by recursive descent, and resolves each
 * name to a frame slot or constant index while parsing, so the tree never holds a scope chain.
 * Parser keeps a stack of bindings with the start of each open scope. Every closing scope moves
 * the slots it declared into its Block. Procedures are parsed with that stack, the loop stack and
 * the slot counter swapped out, so each gets its own frame numbering and sees only its own names
 * plus the top-level constants. Errors go through Fail, which the code treats as not returning.
 * Two limits hold: Depth counts recursion, and Bounded caps the height of expression trees.
 */
#include "parser.h"

#include <cctype>

#include "lexer.h"

namespace basic {

namespace {

// Deep enough for any real program; deeper nesting is an error, not a
// stack overflow.
constexpr int kMaxNesting = 100;
// Caps the height of an expression tree as measured by Bounded, not the recursion depth that
// kMaxNesting counts.
constexpr int kMaxExpressionDepth = 500;

// Words that ExpectName rejects as variable, constant, parameter or procedure names, compared
// case-insensitively; ParsePrimary also refuses them as values, apart from true, false, nil and
// new.
const char* const kReserved[] = {
    "dim",   "as",     "new",   "if",      "then",  "elseif", "else",     "end",    "for",   "to",
    "step",  "next",   "print", "and",     "or",    "not",    "mod",      "is",     "nil",   "true",
    "false", "sub",    "function", "return", "while", "wend", "do",       "loop",   "until", "select",
    "case",  "exit",   "continue", "each", "in",    "downto", "try",      "catch",  "finally", "redim",
    "const", "byref",  "byval", "call"};

// The only type names accepted after Catch ... As, compared case-insensitively.
const char* const kExceptions[] = {"RuntimeException", "NilObjectException", "OutOfBoundsException",
                                   "TypeMismatchException", "StackOverflowException"};

// Lowers byte by byte; the cast to unsigned char keeps bytes above 127 from reaching std::tolower
// as negative values.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsReserved(const std::string& name) {
  std::string lower = Lower(name);
  for (const char* r : kReserved) {
    if (lower == r) return true;
  }
  return false;
}

// Builds the noun used in error messages: an Integer token 42 gives "the number 42", and a Name
// token foo gives "\"foo\"".
std::string Describe(const Token& t) {
  switch (t.kind) {
    case TokenKind::Newline: return "the end of the line";
    case TokenKind::End: return "the end of the program";
    case TokenKind::String: return "a string";
    case TokenKind::Integer:
    case TokenKind::Double: return "the number " + t.text;
    default: return "\"" + t.text + "\"";
  }
}

// True if any node in the tree is a resolved Local. Const and unresolved Name nodes do not count,
// so a constant may be built from other constants.
bool UsesVariable(const Expr& e) {
  if (e.kind == Expr::Kind::Local) return true;
  if (e.target && UsesVariable(*e.target)) return true;
  if (e.right && UsesVariable(*e.right)) return true;
  for (const auto& a : e.args) {
    if (UsesVariable(*a)) return true;
  }
  return false;
}

class Parser {
 public:
  // Peek and Take expect at least one token, with the last one being End, because Peek returns
  // tokens_.back() for any position past the end.
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  // Top-level code alternates between statement runs and Sub/Function definitions. ParseStatements
  // stops at any block-ending word, and a word that fits nothing here gets a specific "without"
  // message.
  Program Run() {
    // New declarations draw slots from whatever this points at; ParseProcedure repoints it while a
    // procedure is parsed.
    slotCount_ = &program_.mainSlots;
    // This outermost scope is the one ParseConst recognises by scopeStarts_.size() == 1.
    OpenScope();
    for (;;) {
      ParseStatements(&program_.main);
      const Token& t = Peek();
      if (t.kind == TokenKind::End) break;
      if (IsWord(t, "sub") || IsWord(t, "function")) {
        ParseProcedure();
        ExpectLineEnd();
        continue;
      }
      std::string word = Lower(t.text);
      if (word == "next") Fail(t.at, "Next without For");
      if (word == "wend") Fail(t.at, "Wend without While");
      if (word == "loop") Fail(t.at, "Loop without Do");
      if (word == "case") Fail(t.at, "Case without Select Case");
      if (word == "catch" || word == "finally") Fail(t.at, Describe(t) + " without Try");
      // A stray "End Function" reports "End Function without Function".
      if (word == "end" && (IsWord(Peek(1), "sub") || IsWord(Peek(1), "function")))
        Fail(t.at, "End " + Peek(1).text + " without " + Peek(1).text);
      // Anything else, such as a stray End If, Else or ElseIf, lands here, e.g. "\"End\" without a
      // matching If".
      Fail(t.at, Describe(t) + " without a matching If");
    }
    // Top-level variables' slots become program_.main.slots.
    CloseScope(&program_.main);
    return std::move(program_);
  }

 private:
  // For a variable, slot is its frame slot; for a constant (isConst) it is the index into
  // program_.constants. isArray lets ParsePostfix accept "name(i)" as indexing.
  struct Binding {
    std::string lower;
    int slot;
    bool isConst;
    bool isArray;
  };

  const Token& Peek(size_t ahead = 0) const {
    size_t i = pos_ + ahead;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  // Never moves past the last token, so repeated Takes at the end keep returning End. The returned
  // reference stays valid because tokens_ is not changed after construction.
  const Token& Take() {
    const Token& t = Peek();
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
  }
  // Keywords arrive as Name tokens and are matched case-insensitively.
  bool IsWord(const Token& t, const char* word) const { return t.kind == TokenKind::Name && Lower(t.text) == word; }
  bool AtWord(const char* word) const { return IsWord(Peek(), word); }
  bool TakeWord(const char* word) {
    if (!AtWord(word)) return false;
    Take();
    return true;
  }
  void ExpectWord(const char* word) {
    if (!TakeWord(word)) Fail(Peek().at, std::string("expected \"") + word + "\", found " + Describe(Peek()));
  }
  bool AtSymbol(const char* symbol) const { return Peek().kind == TokenKind::Symbol && Peek().text == symbol; }
  bool TakeSymbol(const char* symbol) {
    if (!AtSymbol(symbol)) return false;
    Take();
    return true;
  }
  void ExpectSymbol(const char* symbol) {
    if (!TakeSymbol(symbol)) Fail(Peek().at, std::string("expected \"") + symbol + "\", found " + Describe(Peek()));
  }
  bool AtLineEnd() const { return Peek().kind == TokenKind::Newline || Peek().kind == TokenKind::End; }
  // End is accepted but not consumed, so the loop in Run still sees it and stops.
  void ExpectLineEnd() {
    if (Peek().kind == TokenKind::Newline) {
      Take();
      return;
    }
    if (Peek().kind == TokenKind::End) return;
    Fail(Peek().at, "expected the end of the statement, found " + Describe(Peek()));
  }
  // `what` is placed in both messages, e.g. "\"if\" is a keyword and cannot be a variable name".
  const Token& ExpectName(const char* what) {
    const Token& t = Peek();
    if (t.kind != TokenKind::Name) Fail(t.at, std::string("expected ") + what + ", found " + Describe(t));
    if (IsReserved(t.text)) Fail(t.at, "\"" + t.text + "\" is a keyword and cannot be " + what);
    return Take();
  }

  // Scoped counter on depth_, shared by ParseExpr, ParseUnary and every block statement. Nested
  // Ifs, loops and parenthesised expressions all count toward the same limit of 100.
  struct Depth {
    Depth(int* depth, Location at) : depth_(depth) {
      if (++*depth_ > kMaxNesting) Fail(at, "nested too deeply");
    }
    ~Depth() { --*depth_; }
    int* depth_;
  };

  // ------------------------------------------------------------ scopes

  void OpenScope() { scopeStarts_.push_back(bindings_.size()); }
  // The slots the scope declared become the block's, released when it ends.
  void CloseScope(Block* block) {
    // Constants are skipped because their slot is a constants index, not a frame slot. Truncating
    // bindings_ hides the scope's names from later lookups.
    size_t start = scopeStarts_.back();
    for (size_t i = start; i < bindings_.size(); ++i) {
      if (!bindings_[i].isConst) block->slots.push_back(bindings_[i].slot);
    }
    bindings_.resize(start);
    scopeStarts_.pop_back();
  }
  // Searches from the innermost binding outward, so inner declarations shadow outer ones.
  // Top-level constants are checked last, so any visible binding with the same name wins over
  // them.
  const Binding* Find(const std::string& name) const {
    std::string lower = Lower(name);
    for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b) {
      if (b->lower == lower) return &*b;
    }
    for (const auto& b : globalConstants_) {
      if (b.lower == lower) return &b;
    }
    return nullptr;
  }
  // Looks only at the current scope: a Dim inside an If may reuse a name declared outside it, but
  // two declarations in one scope fail.
  void CheckNew(const std::string& name, Location at) {
    std::string lower = Lower(name);
    for (size_t i = scopeStarts_.back(); i < bindings_.size(); ++i) {
      if (bindings_[i].lower == lower) Fail(at, name + " is already declared");
    }
  }
  // The counter only grows and is never reset when a scope closes. Two sibling blocks that each
  // declare i get different slots, e.g. 0 and 1.
  int Declare(const std::string& name, Location at, bool isArray) {
    CheckNew(name, at);
    int slot = (*slotCount_)++;
    bindings_.push_back(Binding{Lower(name), slot, false, isArray});
    return slot;
  }

  // ------------------------------------------------------------ blocks

  bool AtBlockEnd() const {
    const Token& t = Peek();
    if (t.kind == TokenKind::End) return true;
    for (const char* w : {"elseif", "else", "end", "next", "wend", "loop", "case", "catch", "finally", "sub", "function"}) {
      if (IsWord(t, w)) return true;
    }
    return false;
  }

  // A null statement (Const) is parsed but not stored; every statement must still end its line.
  void ParseStatements(Block* block) {
    while (!AtBlockEnd()) {
      StmtPtr s = ParseStatement(block);
      if (s) block->statements.push_back(std::move(s));
      ExpectLineEnd();
    }
  }

  // Statements up to a word that ends the block, in a scope of their own.
  Block ParseBlock() {
    Block block;
    OpenScope();
    ParseStatements(&block);
    CloseScope(&block);
    return block;
  }

  StmtPtr NewStmt(Stmt::Kind kind, Location at) {
    auto s = std::make_unique<Stmt>();
    s->kind = kind;
    s->at = at;
    return s;
  }

  // Null for a statement that runs nothing (Const).
  StmtPtr ParseStatement(Block* block) {
    const Token& t = Peek();
    if (IsWord(t, "dim")) return ParseDim();
    if (IsWord(t, "const")) {
      ParseConst();
      return nullptr;
    }
    if (IsWord(t, "if")) return ParseIf();
    if (IsWord(t, "for")) return ParseFor();
    if (IsWord(t, "while")) return ParseWhile();
    if (IsWord(t, "do")) return ParseDo();
    if (IsWord(t, "select")) return ParseSelect();
    if (IsWord(t, "try")) return ParseTry();
    if (IsWord(t, "exit") || IsWord(t, "continue")) return ParseExit();
    if (IsWord(t, "return")) return ParseReturn();
    if (IsWord(t, "redim")) return ParseRedim();
    if (IsWord(t, "print")) return ParsePrint();
    if (IsWord(t, "call")) Take();
    (void)block;
    return ParseSimple();
  }

  // The "()" suffix is consumed only when allowArray is set. Otherwise it stays for the caller, as
  // in "Dim x As New Foo(1)", where the parentheses are New's argument list.
  TypeRef ParseType(bool allowArray) {
    TypeRef type;
    const Token& t = ExpectName("a type name");
    type.name = t.text;
    type.at = t.at;
    if (allowArray && AtSymbol("(") && Peek(1).kind == TokenKind::Symbol && Peek(1).text == ")") {
      Take();
      Take();
      type.isArray = true;
    }
    return type;
  }

  // Covers "Dim a, b As T", "Dim a(10) As T", "Dim a() As T", "Dim a As T()", "Dim x As New
  // T(args)" and "Dim x As T = value".
  StmtPtr ParseDim() {
    auto s = NewStmt(Stmt::Kind::Dim, Take().at);
    std::vector<std::pair<std::string, Location>> pending;
    do {
      const Token& n = ExpectName("a variable name");
      Stmt::Name name;
      name.name = n.text;
      name.at = n.at;
      if (TakeSymbol("(")) {
        name.isArray = true;
        if (!TakeSymbol(")")) {
          name.bound = ParseExpr();
          if (AtSymbol(",")) Fail(Peek().at, "an array has one dimension here");
          ExpectSymbol(")");
        }
      }
      // This early check only sees bindings from earlier statements. A name repeated within one
      // list, as in "Dim a, a As Integer", is caught by Declare's own check below, once the first
      // a is bound.
      CheckNew(name.name, name.at);
      s->names.push_back(std::move(name));
    } while (TakeSymbol(","));
    ExpectWord("as");
    s->isNew = TakeWord("new");
    s->type = ParseType(!s->isNew);
    // "As T()" makes every name in the list an array; combining it with "a()" would be an array of
    // arrays.
    if (s->type.isArray) {
      for (auto& n : s->names) {
        if (n.isArray) Fail(s->type.at, "an array of arrays is not supported");
        n.isArray = true;
      }
    }
    if (s->isNew && TakeSymbol("(")) s->newArgs = ParseArgsUntil(")");
    if (s->isNew) {
      for (const auto& n : s->names) {
        if (n.isArray) Fail(n.at, "an array is not made with New");
      }
    }
    if (TakeSymbol("=")) {
      if (s->isNew) Fail(Peek().at, "a Dim with New takes no \"=\" value");
      for (const auto& n : s->names) {
        if (n.bound) Fail(Peek().at, "an array given a size takes no \"=\" value");
      }
      // One value expression serves every name in the list.
      s->value = ParseExpr();
    }
    // Declared after the value, which cannot use them.
    for (auto& n : s->names) n.slot = Declare(n.name, n.at, n.isArray);
    return s;
  }

  // The binding's slot is the index the constant will have in program_.constants, taken before the
  // push at the end.
  void ParseConst() {
    Take();
    Constant c;
    const Token& n = ExpectName("a constant name");
    c.name = n.text;
    c.at = n.at;
    if (TakeWord("as")) c.type = ParseType(false);
    ExpectSymbol("=");
    c.value = ParseExpr();
    if (UsesVariable(*c.value)) Fail(c.value->at, "a constant's value cannot use variables");
    int index = static_cast<int>(program_.constants.size());
    Binding b{Lower(c.name), index, true, false};
    // A constant at the outermost level of the main program goes into globalConstants_, so
    // procedures can see it too, and it is checked against both lists. Anything else is an
    // ordinary scoped binding that vanishes when its scope closes.
    if (procedure_ == nullptr && scopeStarts_.size() == 1) {
      for (const auto& g : globalConstants_) {
        if (g.lower == b.lower) Fail(c.at, c.name + " is already declared");
      }
      CheckNew(c.name, c.at);
      globalConstants_.push_back(b);
    } else {
      CheckNew(c.name, c.at);
      bindings_.push_back(b);
    }
    program_.constants.push_back(std::move(c));
  }

  // Anything after Then on the same line selects the one-line form; otherwise the block form
  // collects If and each ElseIf in branches, with Else stored apart.
  StmtPtr ParseIf() {
    Depth d(&depth_, Peek().at);
    auto s = NewStmt(Stmt::Kind::If, Take().at);
    Stmt::Branch first;
    first.condition = ParseExpr();
    ExpectWord("then");
    if (!AtLineEnd()) {
      // One-line form: If c Then statement [Else statement]
      first.body = OneLineBlock();
      s->branches.push_back(std::move(first));
      // This Else is reachable because ParsePrint, ParseReturn and ParseSimple also stop at
      // "else", as in "If x > 0 Then Print x Else Print 0".
      if (TakeWord("else")) {
        s->hasElse = true;
        s->elseBlock = OneLineBlock();
      }
      return s;
    }
    ExpectLineEnd();
    first.body = ParseBlock();
    s->branches.push_back(std::move(first));
    for (;;) {
      if (AtWord("elseif")) {
        if (s->hasElse) Fail(Peek().at, "ElseIf after Else");
        Take();
        Stmt::Branch b;
        b.condition = ParseExpr();
        ExpectWord("then");
        ExpectLineEnd();
        b.body = ParseBlock();
        s->branches.push_back(std::move(b));
      } else if (AtWord("else")) {
        if (s->hasElse) Fail(Peek().at, "a second Else in one If");
        Take();
        s->hasElse = true;
        ExpectLineEnd();
        s->elseBlock = ParseBlock();
      } else if (AtWord("end") && IsWord(Peek(1), "if")) {
        Take();
        Take();
        return s;
      } else {
        Fail(Peek().at, "this If has no End If (found " + Describe(Peek()) + ")");
      }
    }
  }

  // The filter skips "dim", so "If c Then Dim x As Integer" is accepted. Its variable lives in
  // this block's own scope and is visible to no other statement.
  Block OneLineBlock() {
    static const char* const kBlocks[] = {"if", "for", "while", "do", "select", "try", "dim", "const"};
    for (const char* w : kBlocks) {
      if (AtWord(w) && std::string(w) != "dim") Fail(Peek().at, "a one-line If holds one simple statement");
    }
    Block b;
    OpenScope();
    // TakeWord("call") drops an optional Call before ParseSimple, through the comma operator.
    StmtPtr s = AtWord("dim") ? ParseDim() : AtWord("print") ? ParsePrint()
              : AtWord("exit") || AtWord("continue") ? ParseExit()
              : AtWord("return") ? ParseReturn()
              : AtWord("redim") ? ParseRedim() : (TakeWord("call"), ParseSimple());
    b.statements.push_back(std::move(s));
    CloseScope(&b);
    return b;
  }

  // The loop variable of For and For Each: declared for the loop with As,
  // or a variable already declared.
  void ParseLoopVariable(Stmt* s, Stmt::Name* name, bool forEach) {
    const Token& n = ExpectName("a loop variable");
    name->name = n.text;
    name->at = n.at;
    // With As, the variable is declared in the scope ParseFor opened, so it disappears after Next,
    // and its type goes to s->type.
    if (TakeWord("as")) {
      s->type = ParseType(false);
      name->slot = Declare(name->name, name->at, false);
      return;
    }
    // Without As, the name must resolve to a non-constant binding. For example, "For i = 1 To 3"
    // with no i in scope fails with "unknown variable i (write For i As Integer = ...)".
    const Binding* b = Find(name->name);
    if (!b || b->isConst) {
      Fail(name->at, (b ? name->name + " is a constant" : "unknown variable " + name->name) + " (write For " +
                         (forEach ? "Each " : "") + name->name + " As " + (forEach ? "Type In" : "Integer =") + " ...)");
    }
    name->slot = b->slot;
  }

  void EndFor(Stmt* s) {
    if (!AtWord("next")) Fail(Peek().at, "this For has no Next (found " + Describe(Peek()) + ")");
    Take();
    // A name after Next is optional; when present it must match the loop variable, ignoring case.
    if (Peek().kind == TokenKind::Name) {
      const Token& name = Take();
      if (Lower(name.text) != Lower(s->names[0].name))
        Fail(name.at, "Next " + name.text + " does not match For " + s->names[0].name);
    }
  }

  // Two scopes nest here: the one opened below holds a loop variable declared with As and is
  // recorded in s->scope, and ParseBlock opens an inner one for the body. The outer scope closes
  // before Next is checked.
  StmtPtr ParseFor() {
    Depth d(&depth_, Peek().at);
    Location at = Take().at;
    bool each = TakeWord("each");
    auto s = NewStmt(each ? Stmt::Kind::ForEach : Stmt::Kind::For, at);
    s->loop = Stmt::Loop::For;
    OpenScope();
    Stmt::Name name;
    if (each) {
      ParseLoopVariable(s.get(), &name, true);
      ExpectWord("in");
      s->value = ParseExpr();
    } else {
      ParseLoopVariable(s.get(), &name, false);
      ExpectSymbol("=");
      s->value = ParseExpr();
      // DownTo takes the place of To; Step is optional and stays null when absent.
      if (TakeWord("downto")) {
        s->downTo = true;
      } else {
        ExpectWord("to");
      }
      s->limit = ParseExpr();
      if (TakeWord("step")) s->step = ParseExpr();
    }
    s->names.push_back(std::move(name));
    ExpectLineEnd();
    // The loop-kind stack lets ParseExit check that Exit For and Continue For sit inside a For.
    loops_.push_back(Stmt::Loop::For);
    s->body = ParseBlock();
    loops_.pop_back();
    CloseScope(&s->scope);
    EndFor(s.get());
    return s;
  }

  // Accepts either Wend or End While as the closing line.
  StmtPtr ParseWhile() {
    Depth d(&depth_, Peek().at);
    auto s = NewStmt(Stmt::Kind::While, Take().at);
    s->loop = Stmt::Loop::While;
    s->value = ParseExpr();
    ExpectLineEnd();
    loops_.push_back(Stmt::Loop::While);
    s->body = ParseBlock();
    loops_.pop_back();
    if (!TakeWord("wend")) {
      if (AtWord("end") && IsWord(Peek(1), "while")) {
        Take();
        Take();
      } else {
        Fail(Peek().at, "this While has no Wend (found " + Describe(Peek()) + ")");
      }
    }
    return s;
  }

  // A Do shares Stmt::Kind::While and is told apart by loop == Do. The condition may sit after Do
  // or after Loop but not both, and with neither it stays null. until records whether the
  // condition is Until rather than While.
  StmtPtr ParseDo() {
    Depth d(&depth_, Peek().at);
    auto s = NewStmt(Stmt::Kind::While, Take().at);
    s->loop = Stmt::Loop::Do;
    if (AtWord("until") || AtWord("while")) {
      s->until = Lower(Take().text) == "until";
      s->value = ParseExpr();
    }
    ExpectLineEnd();
    loops_.push_back(Stmt::Loop::Do);
    s->body = ParseBlock();
    loops_.pop_back();
    if (!TakeWord("loop")) Fail(Peek().at, "this Do has no Loop (found " + Describe(Peek()) + ")");
    if (AtWord("until") || AtWord("while")) {
      if (s->value) Fail(Peek().at, "a Do loop tests its condition at one end only");
      // atTop is cleared only when the test comes after Loop.
      s->atTop = false;
      s->until = Lower(Take().text) == "until";
      s->value = ParseExpr();
    }
    return s;
  }

  // Each Case holds comma-separated tests, as in "Case 1, 3 To 5, Is > 10". Case Else must be
  // unique and last, and the clause bodies end at the next "case" because AtBlockEnd stops there.
  StmtPtr ParseSelect() {
    Depth d(&depth_, Peek().at);
    auto s = NewStmt(Stmt::Kind::Select, Take().at);
    ExpectWord("case");
    s->value = ParseExpr();
    ExpectLineEnd();
    for (;;) {
      if (AtWord("end") && IsWord(Peek(1), "select")) {
        Take();
        Take();
        return s;
      }
      if (!AtWord("case")) Fail(Peek().at, "this Select Case has no End Select (found " + Describe(Peek()) + ")");
      Location at = Take().at;
      if (TakeWord("else")) {
        if (s->hasElse) Fail(at, "a second Case Else in one Select Case");
        s->hasElse = true;
        ExpectLineEnd();
        s->elseBlock = ParseBlock();
        continue;
      }
      if (s->hasElse) Fail(at, "Case after Case Else");
      Stmt::Case c;
      do {
        Stmt::CaseTest t;
        t.at = Peek().at;
        if (TakeWord("is")) {
          t.kind = Stmt::CaseTest::Kind::Compare;
          // ComparisonAt only peeks, so the operator is consumed separately.
          t.op = ComparisonAt();
          if (t.op == Op::None) Fail(Peek().at, "expected a comparison after Case Is, found " + Describe(Peek()));
          Take();
          // The value is parsed below comparison level, so "Case Is > a And b" stops before And
          // and then fails at the line-end check.
          t.value = ParseConcat();
        } else {
          t.kind = Stmt::CaseTest::Kind::Equal;
          t.value = ParseExpr();
          if (TakeWord("to")) {
            t.kind = Stmt::CaseTest::Kind::Range;
            t.high = ParseExpr();
          }
        }
        c.tests.push_back(std::move(t));
      } while (TakeSymbol(","));
      ExpectLineEnd();
      c.body = ParseBlock();
      s->cases.push_back(std::move(c));
    }
  }

  // The Catch forms are "Catch", "Catch e", "Catch e As T" and "Catch As T". Finally is stored in
  // elseBlock with hasElse set, and a Try with neither Catch nor Finally is accepted.
  StmtPtr ParseTry() {
    Depth d(&depth_, Peek().at);
    auto s = NewStmt(Stmt::Kind::Try, Take().at);
    ExpectLineEnd();
    s->body = ParseBlock();
    while (AtWord("catch")) {
      Stmt::Catch c;
      c.at = Take().at;
      OpenScope();
      if (!AtLineEnd()) {
        if (!AtWord("as")) {
          const Token& n = ExpectName("a variable name");
          c.slot = Declare(n.text, n.at, false);
        }
        if (TakeWord("as")) {
          c.type = ParseType(false);
          bool known = false;
          for (const char* e : kExceptions) known = known || Lower(e) == Lower(c.type.name);
          if (!known) Fail(c.type.at, "unknown exception " + c.type.name);
        }
      }
      ExpectLineEnd();
      c.body = ParseBlock();
      // Closing the catch's own scope appends the catch variable's slot to c.body.slots, after the
      // slots the body itself declared.
      CloseScope(&c.body);
      s->catches.push_back(std::move(c));
    }
    if (TakeWord("finally")) {
      s->hasElse = true;
      ExpectLineEnd();
      s->elseBlock = ParseBlock();
    }
    if (!(AtWord("end") && IsWord(Peek(1), "try"))) Fail(Peek().at, "this Try has no End Try (found " + Describe(Peek()) + ")");
    Take();
    Take();
    return s;
  }

  // Handles both Exit and Continue, each with an optional For, While or Do qualifier. Exit Sub and
  // Exit Function are turned into a value-less Return.
  StmtPtr ParseExit() {
    const Token& word = Take();
    bool isExit = Lower(word.text) == "exit";
    auto s = NewStmt(isExit ? Stmt::Kind::Exit : Stmt::Kind::Continue, word.at);
    std::string what = Peek().kind == TokenKind::Name ? Lower(Peek().text) : "";
    if (what == "for") s->loop = Stmt::Loop::For;
    if (what == "while") s->loop = Stmt::Loop::While;
    if (what == "do") s->loop = Stmt::Loop::Do;
    if (isExit && (what == "sub" || what == "function")) {
      if (!procedure_ || procedure_->isFunction != (what == "function"))
        Fail(Peek().at, "Exit " + Peek().text + " outside a " + Peek().text);
      s->kind = Stmt::Kind::Return;  // a Function's result is then its type's default
      Take();
      return s;
    }
    if (s->loop != Stmt::Loop::Any) Take();
    // This applies at top level as well, where procedure_ is null.
    if (isExit && s->loop == Stmt::Loop::Any && loops_.empty()) {
      s->kind = Stmt::Kind::Return;  // a bare Exit outside loops leaves the procedure
      return s;
    }
    bool found = false;
    // An unqualified word matches any open loop, and a qualified one matches any enclosing loop of
    // that kind, not only the innermost. "Exit For" inside a While inside a For is accepted, while
    // a bare Continue with no loop open fails.
    for (Stmt::Loop l : loops_) found = found || s->loop == Stmt::Loop::Any || l == s->loop;
    if (!found) Fail(word.at, word.text + (s->loop == Stmt::Loop::Any ? "" : " " + what) + " outside a loop of that kind");
    return s;
  }

  StmtPtr ParseReturn() {
    auto s = NewStmt(Stmt::Kind::Return, Take().at);
    // The "else" test lets a one-line "If c Then Return Else ..." end the Return. Only a Function
    // may return a value, and a Function's Return must have one.
    if (!AtLineEnd() && !AtWord("else")) {
      if (!procedure_ || !procedure_->isFunction) Fail(Peek().at, "only a Function returns a value");
      s->value = ParseExpr();
    } else if (procedure_ && procedure_->isFunction) {
      Fail(s->at, "Return in a Function needs a value");
    }
    return s;
  }

  // Builds the Local target directly from the binding instead of going through ParsePostfix, which
  // would read the "(" as indexing. It takes exactly one size expression.
  StmtPtr ParseRedim() {
    auto s = NewStmt(Stmt::Kind::Redim, Take().at);
    const Token& n = ExpectName("an array");
    const Binding* b = Find(n.text);
    if (!b || b->isConst || !b->isArray) Fail(n.at, n.text + " is not an array");
    s->target = NewExpr(Expr::Kind::Local, n.at);
    s->target->slot = b->slot;
    s->target->name = n.text;
    ExpectSymbol("(");
    s->value = ParseExpr();
    ExpectSymbol(")");
    return s;
  }

  StmtPtr ParsePrint() {
    auto s = NewStmt(Stmt::Kind::Print, Take().at);
    // A bare Print, with nothing after it, is allowed.
    if (AtLineEnd() || AtWord("else")) return s;
    do {
      s->args.push_back(ParseExpr());
    } while (TakeSymbol(","));
    return s;
  }

  // An assignment or a method call.
  StmtPtr ParseSimple() {
    const Token& first = Peek();
    if (first.kind != TokenKind::Name) Fail(first.at, "expected a statement, found " + Describe(first));
    if (IsReserved(first.text)) Fail(first.at, "\"" + first.text + "\" cannot begin a statement");
    // ParsePostfix stops below comparison level, so a following "=" is left for the assignment
    // test rather than read as equality.
    ExprPtr target = ParsePostfix();
    if (AtSymbol("=")) {
      Location at = Take().at;
      if (target->kind == Expr::Kind::Call) Fail(at, "cannot assign to a method call");
      if (target->kind == Expr::Kind::Const) Fail(target->at, target->name + " is a constant");
      auto s = NewStmt(Stmt::Kind::Assign, at);
      s->target = std::move(target);
      s->value = ParseExpr();
      return s;
    }
    // A variable, constant or array element on its own is not a statement; the message suggests an
    // assignment instead.
    if (target->kind == Expr::Kind::Local || target->kind == Expr::Kind::Const || target->kind == Expr::Kind::Index) {
      std::string name = target->kind == Expr::Kind::Index ? target->target->name : target->name;
      Fail(target->at, name + " is a variable, not a method (assign it with " + name + " = ...)");
    }
    auto s = NewStmt(Stmt::Kind::Call, target->at);
    if (!AtLineEnd() && !AtWord("else")) {
      // A call without parentheses: sh.Execute "dir"
      if (target->kind == Expr::Kind::Call)
        Fail(Peek().at, "expected the end of the statement, found " + Describe(Peek()));
      auto call = NewExpr(Expr::Kind::Call, target->at);
      call->target = std::move(target);
      do {
        call->args.push_back(ParseExpr());
      } while (TakeSymbol(","));
      target = Bounded(std::move(call));
    }
    // Only a bare procedure name, a member such as obj.Run with no arguments, or a call can stand
    // as a statement.
    if (target->kind != Expr::Kind::Name && target->kind != Expr::Kind::Member && target->kind != Expr::Kind::Call)
      Fail(target->at, "expected a statement");
    s->target = std::move(target);
    return s;
  }

  // Allowed only at top level. Names are checked case-insensitively against procedures defined
  // earlier only.
  void ParseProcedure() {
    if (procedure_) Fail(Peek().at, "a procedure cannot be defined inside another");
    auto p = std::make_unique<Procedure>();
    const Token& kind = Take();
    p->isFunction = Lower(kind.text) == "function";
    const Token& n = ExpectName("a procedure name");
    p->name = n.text;
    p->at = n.at;
    for (const auto& other : program_.procedures) {
      if (Lower(other->name) == Lower(p->name)) Fail(n.at, p->name + " is already defined");
    }
    // Set before the parameters and body are parsed, so Return and Exit Sub/Function can check
    // which kind of procedure they are in.
    procedure_ = p.get();
    // Swapping out the binding, scope and loop stacks hides the main program's variables and loops
    // from the body, while Find still reaches the top-level constants.
    std::vector<Binding> savedBindings;
    savedBindings.swap(bindings_);
    std::vector<size_t> savedStarts;
    savedStarts.swap(scopeStarts_);
    int* savedCount = slotCount_;
    slotCount_ = &p->slotCount;
    std::vector<Stmt::Loop> savedLoops;
    savedLoops.swap(loops_);
    OpenScope();
    // Parameters are declared first, so they get the lowest slots of the frame.
    if (TakeSymbol("(") && !TakeSymbol(")")) {
      do {
        Parameter param;
        // Without ByRef, byRef is left untouched; a ByVal keyword is simply consumed.
        if (TakeWord("byref")) {
          param.byRef = true;
        } else {
          TakeWord("byval");
        }
        const Token& pn = ExpectName("a parameter name");
        param.name = pn.text;
        param.at = pn.at;
        bool isArray = false;
        // An array parameter can be written "a() As T" or "a As T()"; either form sets
        // type.isArray.
        if (AtSymbol("(") && Peek(1).kind == TokenKind::Symbol && Peek(1).text == ")") {
          Take();
          Take();
          isArray = true;
        }
        ExpectWord("as");
        param.type = ParseType(true);
        param.type.isArray = param.type.isArray || isArray;
        param.slot = Declare(param.name, param.at, param.type.isArray);
        p->params.push_back(std::move(param));
      } while (TakeSymbol(","));
      ExpectSymbol(")");
    }
    if (p->isFunction) {
      ExpectWord("as");
      p->result = ParseType(true);
    } else if (AtWord("as")) {
      Fail(Peek().at, "a Sub returns no value; use a Function");
    }
    ExpectLineEnd();
    // The body is parsed straight into the parameter scope, with no ParseBlock, so a Dim that
    // repeats a parameter name fails as already declared.
    ParseStatements(&p->body);
    const char* end = p->isFunction ? "function" : "sub";
    if (!(AtWord("end") && IsWord(Peek(1), end)))
      Fail(Peek().at, "this " + kind.text + " has no End " + kind.text + " (found " + Describe(Peek()) + ")");
    Take();
    Take();
    Block frameScope;  // released with the frame, after ByRef arguments are copied back
    CloseScope(&frameScope);
    bindings_.swap(savedBindings);
    scopeStarts_.swap(savedStarts);
    loops_.swap(savedLoops);
    slotCount_ = savedCount;
    procedure_ = nullptr;
    program_.procedures.push_back(std::move(p));
  }

  ExprPtr NewExpr(Expr::Kind kind, Location at) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->at = at;
    return e;
  }

  // Long chains (a + b + c ...) nest without recursion in the parser, but
  // evaluating them recurses: bound the depth of every tree.
  ExprPtr Bounded(ExprPtr e) {
    // Depth is one more than the deepest child. In "a + b + c ..." each Binary sits one level
    // above its left operand, so a chain of roughly 500 operators fails here even though
    // ParseAdditive loops without recursing.
    int depth = 0;
    if (e->target) depth = e->target->depth;
    if (e->right && e->right->depth > depth) depth = e->right->depth;
    for (const auto& a : e->args) {
      if (a->depth > depth) depth = a->depth;
    }
    e->depth = depth + 1;
    if (e->depth > kMaxExpressionDepth) Fail(e->at, "this expression is nested too deeply");
    return e;
  }

  // Returns an empty list for "()"; a trailing comma, as in "f(1,)", fails in ParseExpr with
  // "expected a value".
  std::vector<ExprPtr> ParseArgsUntil(const char* close) {
    std::vector<ExprPtr> args;
    if (TakeSymbol(close)) return args;
    do {
      args.push_back(ParseExpr());
    } while (TakeSymbol(","));
    ExpectSymbol(close);
    return args;
  }

  ExprPtr ParseExpr() {
    Depth d(&depth_, Peek().at);
    return ParseOr();
  }

  ExprPtr Binary(Op op, const std::string& text, Location at, ExprPtr left, ExprPtr right) {
    auto e = NewExpr(Expr::Kind::Binary, at);
    e->op = op;
    // The operator's source text is kept for messages, e.g. "<=" or "Mod".
    e->name = text;
    e->target = std::move(left);
    e->right = std::move(right);
    return Bounded(std::move(e));
  }

  ExprPtr ParseOr() {
    ExprPtr left = ParseAnd();
    while (AtWord("or")) {
      Location at = Take().at;
      left = Binary(Op::Or, "Or", at, std::move(left), ParseAnd());
    }
    return left;
  }

  ExprPtr ParseAnd() {
    ExprPtr left = ParseComparison();
    while (AtWord("and")) {
      Location at = Take().at;
      left = Binary(Op::And, "And", at, std::move(left), ParseComparison());
    }
    return left;
  }

  // Matches whole Symbol texts, so "<=" and "<>" must arrive as single tokens. It only peeks and
  // consumes nothing.
  Op ComparisonAt() const {
    static const struct {
      const char* text;
      Op op;
    } kOps[] = {{"=", Op::Equal}, {"<>", Op::NotEqual}, {"<", Op::Less}, {">", Op::Greater}, {"<=", Op::LessEqual}, {">=", Op::GreaterEqual}};
    for (const auto& o : kOps) {
      if (AtSymbol(o.text)) return o.op;
    }
    return Op::None;
  }

  // Comparisons chain from left to right, so "a < b < c" becomes (a < b) < c. "x Is Nil" becomes
  // an IsNil node, and any other "x Is y" becomes a Binary Is.
  ExprPtr ParseComparison() {
    ExprPtr left = ParseConcat();
    for (;;) {
      if (AtWord("is")) {
        Location at = Take().at;
        if (TakeWord("nil")) {
          auto e = NewExpr(Expr::Kind::IsNil, at);
          e->target = std::move(left);
          left = Bounded(std::move(e));
        } else {
          left = Binary(Op::Is, "Is", at, std::move(left), ParseConcat());
        }
        continue;
      }
      Op op = ComparisonAt();
      if (op == Op::None) return left;
      const Token& t = Take();
      left = Binary(op, t.text, t.at, std::move(left), ParseConcat());
    }
  }

  ExprPtr ParseConcat() {
    ExprPtr left = ParseAdditive();
    while (AtSymbol("&")) {
      Location at = Take().at;
      left = Binary(Op::Concat, "&", at, std::move(left), ParseAdditive());
    }
    return left;
  }

  ExprPtr ParseAdditive() {
    ExprPtr left = ParseMultiplicative();
    while (AtSymbol("+") || AtSymbol("-")) {
      const Token& op = Take();
      left = Binary(op.text == "+" ? Op::Add : Op::Subtract, op.text, op.at, std::move(left), ParseMultiplicative());
    }
    return left;
  }

  ExprPtr ParseMultiplicative() {
    ExprPtr left = ParseUnary();
    for (;;) {
      // The backslash symbol is integer division, and Mod arrives as a word.
      Op op = AtSymbol("*") ? Op::Multiply : AtSymbol("/") ? Op::Divide : AtSymbol("\\") ? Op::IntegerDivide
            : AtWord("mod") ? Op::Mod : Op::None;
      if (op == Op::None) return left;
      const Token& t = Take();
      left = Binary(op, op == Op::Mod ? "Mod" : t.text, t.at, std::move(left), ParseUnary());
    }
  }

  // Unary operators bind looser than ^, so "-2 ^ 2" is -(2 ^ 2), and tighter than comparisons, so
  // "Not a = b" is (Not a) = b. The Depth guard is needed because this method recurses on itself
  // without passing through ParseExpr.
  ExprPtr ParseUnary() {
    if (AtSymbol("-") || AtWord("not")) {
      Depth d(&depth_, Peek().at);
      const Token& op = Take();
      auto e = NewExpr(Expr::Kind::Unary, op.at);
      e->op = op.text == "-" ? Op::Negate : Op::Not;
      e->name = op.text;
      e->target = ParseUnary();
      return Bounded(std::move(e));
    }
    return ParsePower();
  }

  // ^ groups to the left, so "2 ^ 3 ^ 2" is (2 ^ 3) ^ 2. A minus right after ^ is read through
  // ParseUnary, so "2 ^ -1" parses.
  ExprPtr ParsePower() {
    ExprPtr left = ParsePostfix();
    while (AtSymbol("^")) {
      Location at = Take().at;
      ExprPtr right;
      if (AtSymbol("-")) {
        right = ParseUnary();
      } else {
        right = ParsePostfix();
      }
      left = Binary(Op::Power, "^", at, std::move(left), std::move(right));
    }
    return left;
  }

  // "(" after a plain variable is indexing, allowed only when ParsePrimary flagged an array; after
  // a name or member it is a call. Member names skip the keyword check, so obj.End parses.
  ExprPtr ParsePostfix() {
    ExprPtr e = ParsePrimary();
    for (;;) {
      if (AtSymbol(".")) {
        Take();
        const Token& member = Peek();
        if (member.kind != TokenKind::Name) Fail(member.at, "expected a member name after \".\", found " + Describe(member));
        Take();
        auto m = NewExpr(Expr::Kind::Member, member.at);
        m->name = member.text;
        m->target = std::move(e);
        e = Bounded(std::move(m));
      } else if (AtSymbol("(")) {
        Location at = Take().at;
        if (e->kind == Expr::Kind::Local) {
          if (!isArraySlot_) Fail(e->at, e->name + " is a variable, not a method or an array");
          auto index = NewExpr(Expr::Kind::Index, e->at);
          index->target = std::move(e);
          index->args = ParseArgsUntil(")");
          if (index->args.size() != 1) Fail(at, "an array takes one index");
          e = Bounded(std::move(index));
          // Clearing the flag means "a(1)(2)" falls through to the call branch, where an Index
          // target fails with "only a method can be called".
          isArraySlot_ = false;
          continue;
        }
        if (e->kind != Expr::Kind::Name && e->kind != Expr::Kind::Member) Fail(at, "only a method can be called");
        auto call = NewExpr(Expr::Kind::Call, e->at);
        call->target = std::move(e);
        call->args = ParseArgsUntil(")");
        e = Bounded(std::move(call));
      } else {
        return e;
      }
    }
  }

  ExprPtr ParsePrimary() {
    const Token& t = Peek();
    isArraySlot_ = false;
    switch (t.kind) {
      case TokenKind::Integer: {
        auto e = NewExpr(Expr::Kind::Literal, Take().at);
        e->literal = Val::Integer(t.integer);
        return e;
      }
      case TokenKind::Double: {
        auto e = NewExpr(Expr::Kind::Literal, Take().at);
        e->literal = Val::Double(t.real);
        return e;
      }
      case TokenKind::String: {
        auto e = NewExpr(Expr::Kind::Literal, Take().at);
        e->literal = Val::String(t.text);
        return e;
      }
      case TokenKind::Symbol:
        // The inner tree is returned as is, so parentheses add recursion depth but no tree node.
        if (t.text == "(") {
          Take();
          ExprPtr inner = ParseExpr();
          ExpectSymbol(")");
          return inner;
        }
        break;
      case TokenKind::Name: {
        std::string lower = Lower(t.text);
        if (lower == "true" || lower == "false") {
          auto e = NewExpr(Expr::Kind::Literal, Take().at);
          e->literal = Val::Boolean(lower == "true");
          return e;
        }
        if (lower == "nil") {
          auto e = NewExpr(Expr::Kind::Literal, Take().at);
          e->literal = Val::NilObject();
          return e;
        }
        if (lower == "new") {
          Location at = Take().at;
          const Token& type = ExpectName("a class name");
          auto e = NewExpr(Expr::Kind::New, at);
          e->name = type.text;
          if (TakeSymbol("(")) e->args = ParseArgsUntil(")");
          return Bounded(std::move(e));
        }
        // Keywords other than true, false, nil and new are not values, e.g. "x = then" fails below
        // with "expected a value".
        if (IsReserved(t.text)) break;
        const Binding* b = Find(t.text);
        // A constant becomes a Const node carrying its constants index, and a variable a Local
        // carrying its frame slot. An unknown name stays an unresolved Name node.
        auto e = NewExpr(b ? (b->isConst ? Expr::Kind::Const : Expr::Kind::Local) : Expr::Kind::Name, Take().at);
        e->name = t.text;
        if (b) e->slot = b->slot;
        isArraySlot_ = b && b->isArray;
        return e;
      }
      default: break;
    }
    // Every path that breaks out of the switch ends here, and nothing is returned after this call.
    Fail(t.at, "expected a value, found " + Describe(t));
  }

  std::vector<Token> tokens_;
  // Never passes the index of the last token; see Take.
  size_t pos_ = 0;
  int depth_ = 0;
  // Moved out by Run, so a Parser can be run only once.
  Program program_;
  std::vector<Binding> bindings_;
  // For each open scope, the index in bindings_ where it begins; size 1 means the outermost scope
  // of the main program.
  std::vector<size_t> scopeStarts_;
  // Top-level constants stay here for the whole parse, across procedure definitions.
  std::vector<Binding> globalConstants_;
  int* slotCount_ = nullptr;
  // Non-null only while a procedure is being parsed; used to forbid nesting and to check Return
  // and Exit.
  Procedure* procedure_ = nullptr;
  // Kinds of the enclosing loops, innermost last; emptied while a procedure is parsed.
  std::vector<Stmt::Loop> loops_;
  bool isArraySlot_ = false;  // the primary just parsed is an array variable
};

}  // namespace

// Builds a new Parser for each call, tokenizing the whole source first.
Program Parse(std::string_view source) { return Parser(Tokenize(source)).Run(); }

}  // namespace basic
