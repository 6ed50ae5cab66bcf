#!/usr/bin/env python3
"""Writes the help window's text, resources/Forms/help.html: the language reference in Arabic,
right to left, ending with the keyword list in the order of resources/Key.bin (a test checks
that order). Run from the repository root: python3 tools/make_help_text.py
"""
import html
import os
import re

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")

SECTIONS = [
    ("بنية البرنامج", [
        "يبدأ البرنامج بجمل <code>Include</code> الاختيارية، ثم الإجراءات والتوابع، ثم الكتلة الرئيسية "
        "<code>Main</code> التي تنتهي بـ <code>End;</code>.",
        "<code>Include \"file.kvr\"</code>: يضم ملفاً يبحث عنه بجانب الملف الحالي ثم في المجلد Library بجانب البرنامج.",
        "لا تصرّح المتغيرات: يوجد المتغير من أول استعمال لاسمه، وكل المتغيرات عامة.",
    ]),
    ("الجمل", [
        "<code>x := e;</code> إسناد قيمة، و <code>x :=: y;</code> تبادل قيمتي متغيرين.",
        "<code>If e Then ... Else ... EndIf</code> جملة شرطية.",
        "<code>While e Do ... EndWhile</code> حلقة تتكرر ما دام الشرط صحيحاً، و <code>Break;</code> يخرج منها.",
        "<code>Case e Of 1: ... End 2: ... End EndCase</code> اختيار حسب القيمة.",
        "<code>Call P;</code> أو <code>Call P(a, b);</code> استدعاء إجراء.",
        "<code>Print(a, b);</code> و <code>PrintLN(a, b);</code> طباعة في نافذة الخرج، والثانية تبدأ سطراً جديداً.",
        "<code>Input(x);</code> ينتظر سطراً يكتبه المستخدم في نافذة الخرج.",
        "<code>Sleep(ms);</code> انتظار، <code>Beep(f, ms);</code> صوت، <code>Cls;</code> مسح الخرج.",
    ]),
    ("الإجراءات والتوابع", [
        "<code>Procedure P(a, b) ... End</code> إجراء، و <code>Function F(a) ... Result := ...; End</code> تابع "
        "يعيد قيمة <code>Result</code>.",
    ]),
    ("القيم والعمليات", [
        "القيم: نص بين علامتي تنصيص، عدد صحيح، عدد حقيقي، و <code>True</code> و <code>False</code>.",
        "العمليات: <code>+ - * /</code> والمقارنات <code>= &lt;&gt; &lt; &gt; &lt;= &gt;=</code> و "
        "<code>And Or Not</code>.",
    ]),
    ("التوابع المبنية", [
        "<code>Sin Cos Tan Cotan</code>: الزاوية بالدرجات. <code>ArcSin ArcCos ArcTan ArcCoTan</code>: النتيجة بالراديان.",
        "<code>Log(x)</code> اللوغاريتم العشري، <code>Exp(x)</code>، <code>Abs(x)</code>، <code>Power(x, y)</code>، "
        "<code>Round(x)</code>، <code>Random(n)</code> عدد من 0 إلى n−1.",
        "<code>Length UpperCase LowerCase Pos(sub, s) GetChar(s, i) Chr(i) ASCII(s)</code>: النصوص.",
        "<code>StrToInt IntToStr StrToFloat FloatToStr IsInt IsFloat</code>: التحويل بين النصوص والأعداد.",
        "<code>ShL(i, k) ShR(i, k)</code> إزاحة البتات، <code>GetTickCount(0)</code> الزمن بالميلي ثانية.",
    ]),
    ("أوامر الروبوت", [
        "<code>Rotate(j, a);</code> يدير المفصل j (من 0 إلى 4) إلى الزاوية a بالدرجات، و <code>Reset;</code> يعيد الذراع.",
        "<code>MoveX := x; MoveY := y; MoveZ := z;</code> تنقل الهدف فتتجه إليه الذراع.",
        "<code>Grip := n;</code> فتحة الملقط من 0 إلى 100.",
        "<code>Trace := True;</code> يرسم مسار رأس الذراع، و <code>TraceClear := True;</code> يمسحه.",
        "<code>FullScreen := True;</code> نافذة الروبوت بملء الشاشة، و <code>Connected := True;</code> وصل الذراع الحقيقية.",
        "<code>ShowAxis PointStyle PointSize LineStyle LineWidth</code>: إعدادات العرض.",
    ]),
]


# A code sample inside an Arabic sentence keeps its own left-to-right order only between isolate
# marks: the help window's text layout ignores the direction attributes of elements, so a
# statement would show its semicolon first.
CODE = re.compile(r"<code>(.*?)</code>")


def isolated(paragraph):
    return CODE.sub(r"<code>&#x2066;\1&#x2069;</code>", paragraph)


def main():
    with open(os.path.join(ROOT, "Key.bin"), "rb") as f:
        words = [w.strip() for w in f.read().decode("cp1256").splitlines() if w.strip()]
    out = ['<!DOCTYPE html>', '<html dir="rtl" lang="ar">', '<head><meta charset="utf-8">',
           '<title>التوابع و الكلمات المفتاحية</title></head>', '<body dir="rtl">',
           '<h1>التوابع و الكلمات المفتاحية</h1>']
    for title, paragraphs in SECTIONS:
        out.append("<h2>%s</h2>" % title)
        out.extend("<p>%s</p>" % isolated(p) for p in paragraphs)
    out.append("<h2>الكلمات المفتاحية</h2>")
    out.append('<ol id="keywords" dir="ltr">')
    out.extend("<li>%s</li>" % html.escape(w) for w in words)
    out.append("</ol>")
    out.append("</body></html>")
    with open(os.path.join(ROOT, "Forms", "help.html"), "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
