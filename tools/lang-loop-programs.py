#!/usr/bin/env python3
"""Writes programs of the language that loop, branch, compute with integers and call user
functions, for comparing the interpreter's results before and after a change (the golden
programs l*.kvr of lang/tests/data/golden were made by it). Now and then a value of another
kind, a zero divisor, the smallest integer or a Break in an odd place sends a statement off
its usual path, so that its error (code, kind and position) is compared too.

    tools/lang-loop-programs.py FOLDER COUNT [SEED]
"""
import os
import random
import sys

VARS = ["a", "b", "c", "d", "i", "j", "k", "n"]
INTS = ["0", "1", "2", "3", "7", "10", "31", "255", "1048575", "65536", "2147483647", "46341"]
ODD = ["1.5", "0.0", "\"x\"", "\"\"", "True", "False", "(0 - 2147483647 - 1)", "(-1)"]


class Writer:
    def __init__(self, rnd):
        self.r = rnd
        self.out = []
        self.loops = 0  # enclosing While loops
        self.counter = "w"  # loop counters are named after the body they are in
        self.funcs = []  # (name, params) that an expression may call
        self.procs = []

    def line(self, depth, text):
        self.out.append("  " * depth + text)

    def leaf(self):
        r = self.r.random()
        if r < 0.55:
            return self.r.choice(VARS)
        if r < 0.97:
            return self.r.choice(INTS)
        return self.r.choice(ODD)

    def expr(self, depth=0):
        r = self.r.random()
        if depth >= 3 or r < 0.3:
            return self.leaf()
        if r < 0.8:
            op = self.r.choice(["+", "-", "*", "+", "-", "And", "Or", "*", "/"])
            right = self.expr(depth + 1)
            if op == "/" and self.r.random() < 0.8:
                right = "(" + right + " Or 1)"  # mostly a divisor that is not zero
            return "(" + self.expr(depth + 1) + " " + op + " " + right + ")"
        if r < 0.87:
            return self.r.choice(["-", "Not ", "+"]) + "(" + self.expr(depth + 1) + ")"
        if r < 0.95 and self.funcs:
            name, params = self.r.choice(self.funcs)
            args = ", ".join("(" + self.expr(depth + 1) + ") And 7" for _ in range(params))
            return name + "(" + args + ")"
        return "ShL(" + self.expr(depth + 1) + ", 3)"

    def cond(self):
        r = self.r.random()
        cmp = self.r.choice(["<", "<=", ">", ">=", "=", "<>"])
        if r < 0.45:
            return self.r.choice(VARS) + " " + cmp + " " + self.leaf()
        if r < 0.8:
            return self.expr(1) + " " + cmp + " " + self.expr(1)
        if r < 0.92:
            return ("(" + self.cond() + ") " + self.r.choice(["And", "Or"]) + " (" +
                    self.cond() + ")")
        return self.expr(1)  # a number or another kind as the condition

    def block(self, depth, count):
        for _ in range(count):
            self.statement(depth)

    def statement(self, depth):
        r = self.r.random()
        v = self.r.choice(VARS)
        if r < 0.25:
            self.line(depth, v + " := " + self.expr() + ";")
        elif r < 0.4:
            self.line(depth, v + " := " + self.r.choice([v, self.leaf()]) + " " +
                      self.r.choice(["+", "-", "*", "And", "Or"]) + " " + self.leaf() + ";")
        elif r < 0.55 and depth < 5:
            self.line(depth, "If " + self.cond() + " Then")
            self.block(depth + 1, self.r.randint(0, 3))
            if self.r.random() < 0.5:
                self.line(depth, "Else")
                self.block(depth + 1, self.r.randint(0, 3))
            self.line(depth, "EndIf")
        elif r < 0.68 and depth < 5 and self.loops < 3:
            w = self.counter + str(self.loops)
            self.line(depth, w + " := 0;")
            self.line(depth, "While " + w + " < " + str(self.r.randint(0, 12)) + " Do")
            self.line(depth + 1, w + " := " + w + " + 1;")
            self.loops += 1
            self.block(depth + 1, self.r.randint(0, 4))
            self.loops -= 1
            self.line(depth, "EndWhile")
        elif r < 0.72 and (self.loops or self.r.random() < 0.1):
            self.line(depth, "Break;")
        elif r < 0.77 and depth < 5:
            self.line(depth, "Case " + self.expr(2) + " Of")
            for _ in range(self.r.randint(1, 3)):
                self.line(depth + 1, "(" + self.r.choice([self.leaf(), self.expr(2)]) + "):")
                self.block(depth + 2, self.r.randint(0, 2))
                self.line(depth + 1, "End")
            self.line(depth, "EndCase")
        elif r < 0.82 and self.procs:
            name, params = self.r.choice(self.procs)
            args = ", ".join(self.expr(1) for _ in range(params))
            self.line(depth, "Call " + name + ("(" + args + ")" if params else "") + ";")
        elif r < 0.87:
            self.line(depth, v + " :=: " + self.r.choice(VARS) + ";")
        elif r < 0.97:
            self.line(depth, "PrintLN(" + ", \" \", ".join(
                self.expr(1) for _ in range(self.r.randint(1, 3))) + ");")
        else:
            self.line(depth, v + " := " + self.r.choice(ODD) + ";")

    def program(self):
        # Functions recurse on their first parameter, which falls to 0, and call nothing else,
        # so that no loop counter is reset by a call inside its own loop.
        funcs = []
        for f in range(self.r.randint(0, 2)):
            name, params = "F" + str(f), self.r.randint(1, 2)
            ps = ["p", "q"][:params]
            self.counter = "w" + name
            self.funcs = []
            self.line(0, "Function " + name + "(" + ", ".join(ps) + ")")
            self.line(1, "If p > 0 Then")
            funcs.append((name, params))
            rec = name + "(" + ", ".join(["p - 1"] + ["q + 1"] * (params - 1)) + ")"
            self.line(2, "Result := " + rec + " " + self.r.choice(["+", "-", "Or"]) + " " +
                      self.r.choice(ps + INTS[:4]) + ";")
            self.line(1, "Else")
            self.line(2, "Result := " + self.r.choice(ps + INTS[:5]) + ";")
            self.line(1, "EndIf")
            self.block(1, self.r.randint(0, 2))
            self.line(0, "End")
        self.funcs = funcs
        for p in range(self.r.randint(0, 2)):
            name, params = "P" + str(p), self.r.randint(0, 2)
            self.counter = "w" + name
            self.line(0, "Procedure " + name + "(" + ", ".join(["p", "q"][:params]) + ")")
            self.loops = 1  # a Break in a procedure ends its body
            self.block(1, self.r.randint(1, 4))
            self.loops = 0
            self.line(0, "End")
            self.procs.append((name, params))
        self.counter = "w"
        self.line(0, "Main")
        for v in VARS:
            self.line(1, v + " := " + self.r.choice(INTS[:8]) + ";")
        self.block(1, self.r.randint(3, 10))
        self.line(1, "PrintLN(" + ", \" \", ".join(VARS) + ");")
        self.line(0, "End;")
        return "\n".join(self.out) + "\n"


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    os.makedirs(folder, exist_ok=True)
    for n in range(count):
        text = Writer(random.Random(seed * 100003 + n)).program()
        with open(os.path.join(folder, "l%03d.kvr" % n), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
