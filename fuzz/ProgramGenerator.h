// Writes a program of the language that always parses without error from a stream of choice
// bytes: procedures and functions with parameters, Main, every statement kind, expressions
// over every operator, built-in function and robot setting, with the keyword file's spelling,
// and often loops over integer variables computing long integer chains, which the interpreter
// runs in its compact integer form.
// The fuzzer mutates the choices, so every mutation is again a program that runs. Once the
// bytes run out every choice is the simplest one, so a program always ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::lang::fuzz {

class TChoices {
 public:
  TChoices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // A number in [0, bound); 0 once the bytes are used up.
  std::uint32_t Below(std::uint32_t bound) {
    if (bound <= 1 || pos_ >= size_) return 0;
    std::uint32_t v = data_[pos_++];
    if (bound > 256 && pos_ < size_) v = v << 8 | data_[pos_++];
    return v % bound;
  }
  bool OneIn(std::uint32_t n) { return Below(n) == n - 1; }
  bool Done() const { return pos_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

class TProgramGenerator {
 public:
  explicit TProgramGenerator(TChoices& choices) : c_(choices) {}

  std::string Program() {
    out_.clear();
    const int procs = int(c_.Below(4));
    const int funcs = int(c_.Below(4));
    for (int i = 0; i < procs; ++i)
      procs_.push_back({"P" + std::to_string(i), int(c_.Below(3)), false});
    for (int i = 0; i < funcs; ++i)
      procs_.push_back({"F" + std::to_string(i), int(c_.Below(3)), true});
    for (const TProc& p : procs_) Procedure(p);
    out_ += "Main\n";
    inFunction_ = false;
    Block(1);
    out_ += "End;\n";
    return out_;
  }

 private:
  struct TProc {
    std::string Name;
    int Params;
    bool IsFunction;
  };

  static constexpr int kMaxDepth = 5;      // nested statements in the ordinary choices
  static constexpr int kMaxExprDepth = 5;  // nested expressions in the ordinary choices

  void Procedure(const TProc& p) {
    out_ += p.IsFunction ? "Function " : "Procedure ";
    out_ += p.Name + "(";
    for (int i = 0; i < p.Params; ++i) out_ += (i ? ", " : "") + std::string(kVars[i]);
    out_ += ")\n";
    inFunction_ = p.IsFunction;
    Block(1);
    if (p.IsFunction) {
      out_ += " Result := ";
      Expr(0);
      out_ += ";\n";
    }
    out_ += "End\n";
  }

  void Indent(int depth) { out_.append(std::size_t(depth), ' '); }

  void Block(int depth) {
    const int count = int(c_.Below(depth >= kMaxDepth ? 2 : 6));
    for (int i = 0; i < count; ++i) Statement(depth);
  }

  const char* Var() { return kVars[c_.Below(std::size(kVars))]; }

  void Statement(int depth) {
    Indent(depth);
    switch (c_.Below(23)) {
      case 0:
      case 1:
        out_ += Var();
        out_ += " := ";
        Expr(0);
        out_ += ";\n";
        break;
      case 2:
      case 3: {
        out_ += c_.Below(2) ? "PrintLN" : "Print";
        if (c_.OneIn(8)) {
          out_ += ";\n";
          break;
        }
        out_ += "(";
        const int n = 1 + int(c_.Below(3));
        for (int i = 0; i < n; ++i) {
          if (i) out_ += ", ";
          Expr(0);
        }
        out_ += ");\n";
        break;
      }
      case 4:
        out_ += "If ";
        Expr(0);
        out_ += " Then\n";
        Block(depth + 1);
        if (c_.Below(2)) {
          Indent(depth);
          out_ += "Else\n";
          Block(depth + 1);
        }
        Indent(depth);
        out_ += "EndIf\n";
        break;
      case 5: {
        // Mostly a counted loop, so that the run goes on past it.
        const std::string w = "w" + std::to_string(depth);
        if (c_.OneIn(6)) {
          out_ += "While ";
          Expr(0);
          out_ += " Do\n";
        } else {
          out_ += w + " := 0;\n";
          Indent(depth);
          out_ += "While " + w + " < " + std::to_string(c_.Below(20)) + " Do\n";
          Indent(depth + 1);
          out_ += w + " := " + w + " + 1;\n";
        }
        Block(depth + 1);
        Indent(depth);
        out_ += "EndWhile\n";
        break;
      }
      case 6: {
        out_ += "Case ";
        Expr(0);
        out_ += " Of\n";
        const int arms = int(c_.Below(4));
        for (int i = 0; i < arms; ++i) {
          Indent(depth + 1);
          Additive(0);
          out_ += ":\n";
          Block(depth + 2);
          Indent(depth + 1);
          out_ += "End\n";
        }
        Indent(depth);
        out_ += "EndCase\n";
        break;
      }
      case 7:
        if (procs_.empty()) {
          out_ += "Cls;\n";
          break;
        } else {
          const TProc& p = procs_[c_.Below(std::uint32_t(procs_.size()))];
          out_ += "Call " + p.Name;
          if (p.Params == 0 && c_.Below(2)) {
            out_ += ";\n";
          } else {
            Args(p.Params);
            out_ += ";\n";
          }
        }
        break;
      case 8:
        out_ += "Input(";
        out_ += Var();
        out_ += ");\n";
        break;
      case 9:
        if (c_.Below(2)) {
          out_ += "Sleep(";
          Expr(0);
        } else {
          out_ += "Beep(";
          Expr(0);
          out_ += ", ";
          Expr(0);
        }
        out_ += ");\n";
        break;
      case 10:
        out_ += "Rotate(";
        Expr(0);
        out_ += ", ";
        Expr(0);
        out_ += ");\n";
        break;
      case 11:
      case 12:
        out_ += c_.OneIn(13) ? "FullScreen" : kSettings[c_.Below(std::size(kSettings))];
        out_ += " := ";
        Expr(0);
        out_ += ";\n";
        break;
      case 13: {
        static const char* const kBare[] = {"Reset;\n", "Cls;\n", "Break;\n"};
        out_ += kBare[c_.Below(3)];
        break;
      }
      case 14:
        out_ += Var();
        out_ += " :=: ";
        out_ += Var();
        out_ += ";\n";
        break;
      case 15:
        if (inFunction_) {
          out_ += "Result := ";
          Expr(0);
          out_ += ";\n";
        } else {
          out_ += "s := s + s;\n";  // doubles a string up to the length limit
        }
        break;
      case 16:
        out_ += "s := s + ";
        Expr(0);
        out_ += ";\n";
        break;
      case 17:
        Extreme(depth);
        break;
      case 20:
      case 21:
      case 22:
        IntegerLoop(depth);
        break;
      default:
        out_ += Var();
        out_ += " := ";
        out_ += Var();
        out_ += c_.Below(2) ? " + 1;\n" : " - 1;\n";
        break;
    }
  }

  // The limits: deep nesting of parentheses and blocks, long sums, deep recursion.
  void Extreme(int depth) {
    switch (c_.Below(4)) {
      case 0: {
        const int n = int(c_.Below(600));
        out_ += "x := " + std::string(std::size_t(n), '(') + "1" +
                std::string(std::size_t(n), ')') + ";\n";
        break;
      }
      case 1: {
        const int n = int(c_.Below(3000));
        out_ += "x := 1";
        for (int i = 0; i < n; ++i) out_ += i % 3 ? " + 1" : " - i";
        out_ += ";\n";
        break;
      }
      case 2: {
        const int n = int(c_.Below(600));
        for (int i = 0; i < n; ++i) out_ += "If True Then ";
        out_ += "x := 1; ";
        for (int i = 0; i < n; ++i) out_ += "EndIf ";
        out_ += "\n";
        break;
      }
      default:
        // Calls a function from itself through a call argument when one exists.
        for (const TProc& p : procs_) {
          if (p.IsFunction) {
            out_ += "x := " + p.Name;
            Args(p.Params);
            out_ += ";\n";
            return;
          }
        }
        out_ += "Cls;\n";
        break;
    }
  }

  // A loop over integer variables whose body computes integer chains: a chain of integer
  // variables, literals and operators, run in a loop or a procedure, is what the interpreter
  // gives its compact integer form, and the run loop of that form meets every operator there
  // with each kind of operand (a variable, a literal, a parenthesised chain), and every doubt
  // (an operand that is no integer, a zero divisor, the one overflowing division).
  void IntegerLoop(int depth) {
    for (const char* v : kIntVars) {
      out_ += v;
      out_ += " := ";
      IntValue();
      out_ += "; ";
    }
    out_ += "\n";
    const std::string w = "w" + std::to_string(depth);
    Indent(depth);
    out_ += w + " := 0;\n";
    Indent(depth);
    out_ += "While " + w + " < " + std::to_string(1 + c_.Below(8)) + " Do\n";
    Indent(depth + 1);
    out_ += w + " := " + w + " + 1;\n";
    const int count = 1 + int(c_.Below(4));
    for (int i = 0; i < count; ++i) {
      Indent(depth + 1);
      switch (c_.Below(5)) {
        case 0:
          out_ += "If ";
          IntComparison();
          out_ += " Then\n";
          Block(depth + 2);
          Indent(depth + 1);
          out_ += "EndIf\n";
          break;
        case 1:
          out_ += "PrintLN(";
          IntChain(ChainLength());
          out_ += ");\n";
          break;
        case 2:
          // A boolean, kept out of the integer variables.
          out_ += "x := ";
          IntComparison();
          out_ += ";\n";
          break;
        default:
          out_ += c_.OneIn(6) ? Var() : kIntVars[c_.Below(std::size(kIntVars))];
          out_ += " := ";
          IntChain(ChainLength());
          out_ += ";\n";
          break;
      }
    }
    Indent(depth);
    out_ += "EndWhile\n";
  }

  // Mostly a few operands, often a dozen or two, now and then a hundred.
  int ChainLength() {
    switch (c_.Below(4)) {
      case 0:
        return 2 + int(c_.Below(4));
      case 1:
      case 2:
        return 2 + int(c_.Below(24));
      default:
        return 2 + int(c_.Below(100));
    }
  }

  // A value for an integer variable: mostly an integer, the smallest one and 0 too; now and
  // then another kind, which the compact form leaves to the general path.
  void IntValue() {
    switch (c_.Below(16)) {
      case 0:
      case 1:
        out_ += "0 - 2147483647 - 1";
        break;
      case 2:
        out_ += c_.Below(2) ? "\"7\"" : "2.5";
        break;
      case 3:
        out_ += "0";
        break;
      case 4:
      case 5:
      case 6:
        out_ += "-";
        out_ += kIntLiterals[c_.Below(std::size(kIntLiterals))];
        break;
      default:
        out_ += kIntLiterals[c_.Below(std::size(kIntLiterals))];
        break;
    }
  }

  // One operand of a chain. A chain meets at most one doubt (an operand of another kind, a
  // zero divisor, the one overflowing division), so that the rest of it runs on the form too.
  void IntOperand() {
    if (doubtAt_ > 0 && --doubtAt_ == 0) {
      static constexpr const char* kDoubts[] = {"(j / 0)", "(k / (m - m))", "(m / -1)", "(0 / j)",
                                                "(2147483647 + 1)"};
      if (c_.Below(2))
        out_ += Var();  // any variable, of any kind
      else
        out_ += kDoubts[c_.Below(std::size(kDoubts))];
      return;
    }
    const std::uint32_t k = c_.Below(16);
    if (k < 8)
      out_ += kIntVars[k % std::size(kIntVars)];
    else if (k < 14)
      out_ += kIntLiterals[c_.Below(std::size(kIntLiterals))];
    else
      out_ += kIntUnary[c_.Below(std::size(kIntUnary))] + std::string(kIntVars[k % 3]);
  }

  // An operator of a chain: + and - most, * often, the others less.
  void IntBinary() {
    static constexpr const char* kOps[] = {" + ", " + ", " + ", " - ",   " - ", " - ",
                                           " * ", " * ", " / ", " And ", " Or "};
    out_ += kOps[c_.Below(std::size(kOps))];
  }

  // A whole chain of about `operands` operands, one in six with a doubt among them.
  void IntChain(int operands) {
    doubtAt_ = c_.OneIn(6) ? 1 + int(c_.Below(std::uint32_t(operands))) : 0;
    IntTerm(operands, 0);
    doubtAt_ = 0;
  }

  // A part of a chain, of `operands` operands, in the shapes the form lays out apart: a
  // left-leaning run (a long sum, one operand after another), two parenthesised chains (the
  // right one waits on the form's stack), a single operand left of a parenthesised chain (the
  // operator with its operands exchanged), and a unary operator over a chain.
  void IntTerm(int operands, int depth) {
    if (operands <= 1 || depth >= 24) {
      IntOperand();
      return;
    }
    switch (c_.Below(6)) {
      case 0:
      case 1:
        IntOperand();
        for (int i = 1; i < operands; ++i) {
          IntBinary();
          IntOperand();
        }
        break;
      case 2: {
        const int left = 1 + int(c_.Below(std::uint32_t(operands - 1)));
        out_ += "(";
        IntTerm(left, depth + 1);
        out_ += ")";
        IntBinary();
        out_ += "(";
        IntTerm(operands - left, depth + 1);
        out_ += ")";
        break;
      }
      case 3:
      case 4:
        IntOperand();
        IntBinary();
        out_ += "(";
        IntTerm(operands - 1, depth + 1);
        out_ += ")";
        break;
      default:
        out_ += kIntUnary[c_.Below(std::size(kIntUnary))];
        out_ += "(";
        IntTerm(operands, depth + 1);
        out_ += ")";
        break;
    }
  }

  // Two integer chains compared, either of them now and then a single operand: the
  // comparison ends the chain, as the form wants.
  void IntComparison() {
    out_ += "(";
    IntChain(c_.OneIn(4) ? 1 : ChainLength());
    out_ += ")";
    out_ += kRelational[c_.Below(std::size(kRelational))];
    out_ += "(";
    IntChain(c_.OneIn(4) ? 1 : ChainLength());
    out_ += ")";
  }

  void Args(int count) {
    out_ += "(";
    for (int i = 0; i < count; ++i) {
      if (i) out_ += ", ";
      Expr(0);
    }
    if (count == 0) out_ += "";
    out_ += ")";
  }

  void Literal() {
    switch (c_.Below(6)) {
      case 0:
        out_ += kInts[c_.Below(std::size(kInts))];
        break;
      case 1:
        out_ += kReals[c_.Below(std::size(kReals))];
        break;
      case 2:
        out_ += kStrings[c_.Below(std::size(kStrings))];
        break;
      case 3:
        out_ += c_.Below(2) ? "True" : "False";
        break;
      default:
        out_ += std::to_string(c_.Below(100));
        break;
    }
  }

  // An operand as the built-ins and Case values take it: an additive expression, which a
  // parenthesised expression always is.
  void Additive(int depth) {
    out_ += "(";
    Expr(depth);
    out_ += ")";
  }

  void Expr(int depth) {
    const std::uint32_t kinds = depth >= kMaxExprDepth ? 3 : 11;
    switch (c_.Below(kinds)) {
      case 0:
        Literal();
        break;
      case 1:
        out_ += Var();
        break;
      case 2:
        out_ += kSettings[c_.Below(std::size(kSettings))];
        break;
      case 3:
      case 4:
        out_ += "(";
        Expr(depth + 1);
        out_ += kBinary[c_.Below(std::size(kBinary))];
        Expr(depth + 1);
        out_ += ")";
        break;
      case 5:
        out_ += kUnary[c_.Below(std::size(kUnary))];
        out_ += "(";
        Expr(depth + 1);
        out_ += ")";
        break;
      case 6:
        out_ += kFunctions1[c_.Below(std::size(kFunctions1))];
        out_ += "(";
        Additive(depth + 1);
        out_ += ")";
        break;
      case 7:
        out_ += kFunctions2[c_.Below(std::size(kFunctions2))];
        out_ += "(";
        Additive(depth + 1);
        out_ += ", ";
        Additive(depth + 1);
        out_ += ")";
        break;
      case 9:
        // An integer chain inside any expression: in a loop or a procedure it gets its form.
        out_ += "(";
        IntChain(ChainLength());
        out_ += ")";
        break;
      case 8: {
        std::vector<const TProc*> functions;
        for (const TProc& p : procs_)
          if (p.IsFunction) functions.push_back(&p);
        if (functions.empty() || depth >= 3) {
          Literal();
          break;
        }
        const TProc& f = *functions[c_.Below(std::uint32_t(functions.size()))];
        out_ += f.Name;  // the "(" must follow the name at once
        Args(f.Params);
        break;
      }
      default:
        out_ += Var();
        break;
    }
  }

  static constexpr const char* kVars[] = {"a", "b", "c", "i", "n", "s", "x", "y"};
  static constexpr const char* kSettings[] = {"ShowAxis",  "PointStyle", "PointSize",  "LineStyle",
                                              "LineWidth", "Trace",      "TraceClear", "MoveX",
                                              "MoveY",     "MoveZ",      "Grip",       "Connected"};
  static constexpr const char* kBinary[] = {
      " + ", " - ", " * ", " / ", " < ", " <= ", " > ", " >= ", " = ", " <> ", " And ", " Or "};
  static constexpr const char* kUnary[] = {"-", "+", "Not "};
  // The variables the integer loops keep integers in.
  static constexpr const char* kIntVars[] = {"j", "k", "m"};
  static constexpr const char* kIntLiterals[] = {
      "1", "2", "3", "7", "31", "255", "65535", "2147483647", "46341", "1073741824", "1000000"};
  static constexpr const char* kIntUnary[] = {"-", "+", "Not "};
  static constexpr const char* kRelational[] = {" < ", " <= ", " > ", " >= ", " = ", " <> "};
  static constexpr const char* kFunctions1[] = {
      "Sin",        "Cos",          "Tan",    "Cotan",     "ArcSin",    "ArcCos",   "Log",
      "Exp",        "Abs",          "Length", "UpperCase", "LowerCase", "StrToInt", "IntToStr",
      "FloatToStr", "StrToFloat",   "Chr",    "ASCII",     "Round",     "ArcTan",   "ArcCoTan",
      "Random",     "GetTickCount", "IsInt",  "IsFloat"};
  static constexpr const char* kFunctions2[] = {"Power", "ArcTan2", "ShL", "ShR", "Pos", "GetChar"};
  // Literals within the language's ranges (a literal past them is a compile error).
  static constexpr const char* kInts[] = {"0",   "1",     "2",          "7",          "255",
                                          "256", "65535", "2147483647", "1073741824", "31",
                                          "32",  "33",    "64",         "1000000",    "46341"};
  static constexpr const char* kReals[] = {
      "0.0", "0.5", "1.5", "1e308", "1e-300", "3.14159", "2.5e-3", "1E10", "123456789.123456789"};
  // Texts, the Arabic ones in cp1256 ("مرحبا بالعالم", "كَتبَ" with its vowel marks).
  static constexpr const char* kStrings[] = {
      "\"\"",
      "\"a\"",
      "\"abc\"",
      "\"12\"",
      "\"-7\"",
      "\"3.5\"",
      "\"1e5\"",
      "\" \"",
      "\"\xe3\xd1\xcd\xc8\xc7 \xc8\xc7\xe1\xda\xc7\xe1\xe3\"",
      "\"\xdf\xf3\xca\xc8\xf3\"",
      "\"%s%d\"",
      "\"\t\""};

  TChoices& c_;
  std::string out_;
  std::vector<TProc> procs_;
  bool inFunction_ = false;
  int doubtAt_ = 0;  // the operand of the chain being written that is its doubt (from 1)
};

}  // namespace kv::lang::fuzz
