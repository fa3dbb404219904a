#include "parser.h"

#include <cctype>

#include "lexer.h"

namespace basic {

namespace {

// Deep enough for any real program; deeper nesting is an error, not a
// stack overflow.
constexpr int kMaxNesting = 100;
constexpr int kMaxExpressionDepth = 500;

const char* const kReserved[] = {"dim",  "as",  "new", "if",  "then", "elseif", "else", "end",
                                 "for",  "to",  "step", "next", "print", "and",  "or",   "not",
                                 "mod",  "is",  "nil", "true", "false"};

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

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  Program Run() {
    Program p;
    p.statements = ParseBlock();
    if (Peek().kind != TokenKind::End) {
      const Token& t = Peek();
      Fail(t.at, Lower(t.text) == "next" ? "Next without For" : Describe(t) + " without a matching If");
    }
    return p;
  }

 private:
  const Token& Peek(size_t ahead = 0) const {
    size_t i = pos_ + ahead;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  const Token& Take() {
    const Token& t = Peek();
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
  }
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
  void ExpectLineEnd() {
    if (Peek().kind == TokenKind::Newline) {
      Take();
      return;
    }
    if (Peek().kind == TokenKind::End) return;
    Fail(Peek().at, "expected the end of the statement, found " + Describe(Peek()));
  }
  const Token& ExpectName(const char* what) {
    const Token& t = Peek();
    if (t.kind != TokenKind::Name) Fail(t.at, std::string("expected ") + what + ", found " + Describe(t));
    if (IsReserved(t.text)) Fail(t.at, "\"" + t.text + "\" is a keyword and cannot be " + what);
    return Take();
  }

  struct Depth {
    Depth(int* depth, Location at) : depth_(depth) {
      if (++*depth_ > kMaxNesting) Fail(at, "nested too deeply");
    }
    ~Depth() { --*depth_; }
    int* depth_;
  };

  // Statements up to a word that ends the block (or the program).
  Block ParseBlock() {
    Block block;
    for (;;) {
      const Token& t = Peek();
      if (t.kind == TokenKind::End) break;
      if (IsWord(t, "elseif") || IsWord(t, "else") || IsWord(t, "end") || IsWord(t, "next")) break;
      block.push_back(ParseStatement());
      ExpectLineEnd();
    }
    return block;
  }

  StmtPtr NewStmt(Stmt::Kind kind, Location at) {
    auto s = std::make_unique<Stmt>();
    s->kind = kind;
    s->at = at;
    return s;
  }

  StmtPtr ParseStatement() {
    const Token& t = Peek();
    if (IsWord(t, "dim")) return ParseDim();
    if (IsWord(t, "if")) return ParseIf();
    if (IsWord(t, "for")) return ParseFor();
    if (IsWord(t, "print")) return ParsePrint();
    return ParseSimple();
  }

  StmtPtr ParseDim() {
    auto s = NewStmt(Stmt::Kind::Dim, Take().at);
    do {
      const Token& n = ExpectName("a variable name");
      s->names.push_back(n.text);
      s->nameAt.push_back(n.at);
    } while (TakeSymbol(","));
    ExpectWord("as");
    s->isNew = TakeWord("new");
    const Token& type = ExpectName("a type name");
    s->typeName = type.text;
    s->typeAt = type.at;
    if (s->isNew && TakeSymbol("(")) s->newArgs = ParseArgsUntil(")");
    if (TakeSymbol("=")) {
      if (s->isNew) Fail(Peek().at, "a Dim with New takes no \"=\" value");
      s->value = ParseExpr();
    }
    return s;
  }

  StmtPtr ParseIf() {
    Depth d(&depth_, Peek().at);
    auto s = NewStmt(Stmt::Kind::If, Take().at);
    Stmt::Branch first;
    first.condition = ParseExpr();
    ExpectWord("then");
    if (Peek().kind != TokenKind::Newline && Peek().kind != TokenKind::End) {
      // One-line form: If c Then statement [Else statement]
      first.body.push_back(ParseOneLineStatement());
      s->branches.push_back(std::move(first));
      if (TakeWord("else")) {
        s->hasElse = true;
        s->elseBlock.push_back(ParseOneLineStatement());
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
      } else if (AtWord("end")) {
        Take();
        if (!AtWord("if")) Fail(Peek().at, "expected \"If\" after \"End\", found " + Describe(Peek()));
        Take();
        return s;
      } else {
        Fail(Peek().at, "this If has no End If (found " + Describe(Peek()) + ")");
      }
    }
  }

  StmtPtr ParseOneLineStatement() {
    if (AtWord("if") || AtWord("for")) Fail(Peek().at, "a one-line If holds one simple statement");
    if (AtWord("dim")) return ParseDim();
    if (AtWord("print")) return ParsePrint();
    return ParseSimple();
  }

  StmtPtr ParseFor() {
    Depth d(&depth_, Peek().at);
    auto s = NewStmt(Stmt::Kind::For, Take().at);
    const Token& n = ExpectName("a loop variable");
    s->names.push_back(n.text);
    s->nameAt.push_back(n.at);
    if (TakeWord("as")) {
      const Token& type = ExpectName("a type name");
      s->typeName = type.text;
      s->typeAt = type.at;
    }
    ExpectSymbol("=");
    s->value = ParseExpr();
    ExpectWord("to");
    s->limit = ParseExpr();
    if (TakeWord("step")) s->step = ParseExpr();
    ExpectLineEnd();
    s->body = ParseBlock();
    if (!AtWord("next")) Fail(Peek().at, "this For has no Next (found " + Describe(Peek()) + ")");
    Take();
    if (Peek().kind == TokenKind::Name) {
      const Token& name = Take();
      if (Lower(name.text) != Lower(s->names[0]))
        Fail(name.at, "Next " + name.text + " does not match For " + s->names[0]);
    }
    return s;
  }

  StmtPtr ParsePrint() {
    auto s = NewStmt(Stmt::Kind::Print, Take().at);
    if (Peek().kind == TokenKind::Newline || Peek().kind == TokenKind::End || AtWord("else")) return s;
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
    ExprPtr target = ParsePostfix();
    if (AtSymbol("=")) {
      Location at = Take().at;
      if (target->kind == Expr::Kind::Call) Fail(at, "cannot assign to a method call");
      auto s = NewStmt(Stmt::Kind::Assign, at);
      s->target = std::move(target);
      s->value = ParseExpr();
      return s;
    }
    auto s = NewStmt(Stmt::Kind::Call, target->at);
    bool atEnd = Peek().kind == TokenKind::Newline || Peek().kind == TokenKind::End || AtWord("else");
    if (!atEnd) {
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
    s->target = std::move(target);
    return s;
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

  ExprPtr Binary(const std::string& op, Location at, ExprPtr left, ExprPtr right) {
    auto e = NewExpr(Expr::Kind::Binary, at);
    e->name = op;
    e->target = std::move(left);
    e->right = std::move(right);
    return Bounded(std::move(e));
  }

  ExprPtr ParseOr() {
    ExprPtr left = ParseAnd();
    while (AtWord("or")) {
      Location at = Take().at;
      left = Binary("or", at, std::move(left), ParseAnd());
    }
    return left;
  }

  ExprPtr ParseAnd() {
    ExprPtr left = ParseComparison();
    while (AtWord("and")) {
      Location at = Take().at;
      left = Binary("and", at, std::move(left), ParseComparison());
    }
    return left;
  }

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
          left = Binary("is", at, std::move(left), ParseConcat());
        }
        continue;
      }
      static const char* const kOps[] = {"=", "<>", "<", ">", "<=", ">="};
      const char* op = nullptr;
      for (const char* o : kOps) {
        if (AtSymbol(o)) op = o;
      }
      if (!op) return left;
      Location at = Take().at;
      left = Binary(op, at, std::move(left), ParseConcat());
    }
  }

  ExprPtr ParseConcat() {
    ExprPtr left = ParseAdditive();
    while (AtSymbol("&")) {
      Location at = Take().at;
      left = Binary("&", at, std::move(left), ParseAdditive());
    }
    return left;
  }

  ExprPtr ParseAdditive() {
    ExprPtr left = ParseMultiplicative();
    while (AtSymbol("+") || AtSymbol("-")) {
      const Token& op = Take();
      left = Binary(op.text, op.at, std::move(left), ParseMultiplicative());
    }
    return left;
  }

  ExprPtr ParseMultiplicative() {
    ExprPtr left = ParseUnary();
    while (AtSymbol("*") || AtSymbol("/") || AtWord("mod")) {
      const Token& op = Take();
      left = Binary(Lower(op.text), op.at, std::move(left), ParseUnary());
    }
    return left;
  }

  ExprPtr ParseUnary() {
    if (AtSymbol("-") || AtWord("not")) {
      Depth d(&depth_, Peek().at);
      const Token& op = Take();
      auto e = NewExpr(Expr::Kind::Unary, op.at);
      e->name = Lower(op.text);
      e->target = ParseUnary();
      return Bounded(std::move(e));
    }
    return ParsePostfix();
  }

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
    switch (t.kind) {
      case TokenKind::Integer: {
        auto e = NewExpr(Expr::Kind::Integer, Take().at);
        e->integer = t.integer;
        return e;
      }
      case TokenKind::Double: {
        auto e = NewExpr(Expr::Kind::Double, Take().at);
        e->real = t.real;
        return e;
      }
      case TokenKind::String: {
        auto e = NewExpr(Expr::Kind::String, Take().at);
        e->name = t.text;
        return e;
      }
      case TokenKind::Symbol:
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
          auto e = NewExpr(Expr::Kind::Boolean, Take().at);
          e->boolean = lower == "true";
          return e;
        }
        if (lower == "nil") return NewExpr(Expr::Kind::Nil, Take().at);
        if (lower == "new") {
          Location at = Take().at;
          const Token& type = ExpectName("a class name");
          auto e = NewExpr(Expr::Kind::New, at);
          e->name = type.text;
          if (TakeSymbol("(")) e->args = ParseArgsUntil(")");
          return Bounded(std::move(e));
        }
        if (IsReserved(t.text)) break;
        auto e = NewExpr(Expr::Kind::Name, Take().at);
        e->name = t.text;
        return e;
      }
      default: break;
    }
    Fail(t.at, "expected a value, found " + Describe(t));
  }

  std::vector<Token> tokens_;
  size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

Program Parse(std::string_view source) { return Parser(Tokenize(source)).Run(); }

}  // namespace basic
