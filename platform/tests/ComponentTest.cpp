// Components, persistent objects, method references and class names: ownership, free
// notification, names, Assign and identity.
#include <gtest/gtest.h>

#include "platform/Component.h"
#include "platform/Exceptions.h"
#include "platform/Method.h"

namespace kv {
namespace {

// A component that logs what it is told and what happens to it. Like every component whose
// Notification override must hear of its owned components' end, it frees them first.
class TProbe : public TComponent {
 public:
  TProbe(TComponent* owner, const std::string& label, std::vector<std::string>* log)
      : TComponent(owner), log_(log) {
    SetName(label);
  }
  ~TProbe() override {
    DestroyComponents();
    log_->push_back("free " + Name());
  }

  TComponent* watched = nullptr;  // cleared when it goes

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    // By name: a component being destroyed is no longer a TProbe when it is announced.
    log_->push_back(Name() + (operation == TOperation::Insert ? " +" : " -") + component->Name());
    if (operation == TOperation::Remove && component == watched) watched = nullptr;
    TComponent::Notification(component, operation);
  }

 private:
  std::vector<std::string>* log_;
};

TEST(ComponentTest, OwnerFreesOwnedComponentsLastFirst) {
  std::vector<std::string> log;
  auto* form = new TProbe(nullptr, "form", &log);
  auto* a = new TProbe(form, "a", &log);
  new TProbe(form, "b", &log);
  auto* c = new TProbe(a, "c", &log);  // nested ownership
  EXPECT_EQ(form->ComponentCount(), 2);
  EXPECT_EQ(a->Components(0), c);
  EXPECT_EQ(c->Owner(), a);
  log.clear();
  delete form;
  // Children are freed last first; the nested one goes with its owner.
  EXPECT_EQ(
      log, (std::vector<std::string>{"form -b", "a -b", "c -b", "b -b", "free b", "form -a", "a -a",
                                     "c -a", "a -c", "c -c", "free c", "free a", "free form"}));
}

TEST(ComponentTest, ADestroyedComponentLeavesItsOwnerAndNotifiesSiblings) {
  std::vector<std::string> log;
  TProbe form(nullptr, "form", &log);
  auto* editor = new TProbe(&form, "editor", &log);
  auto* highlighter = new TProbe(&form, "hl", &log);
  editor->watched = highlighter;
  log.clear();
  delete highlighter;
  EXPECT_EQ(editor->watched, nullptr);
  EXPECT_EQ(form.ComponentCount(), 1);
  EXPECT_EQ(form.Components(0), editor);
  EXPECT_EQ(editor->ComponentIndex(), 0);
}

TEST(ComponentTest, FreeNotificationReachesComponentsOfOtherOwners) {
  std::vector<std::string> log;
  TProbe formA(nullptr, "A", &log), formB(nullptr, "B", &log);
  auto* editor = new TProbe(&formA, "editor", &log);
  auto* images = new TProbe(&formB, "images", &log);
  images->FreeNotification(editor);
  editor->watched = images;
  log.clear();
  delete images;
  EXPECT_EQ(editor->watched, nullptr);
  EXPECT_NE(std::find(log.begin(), log.end(), "editor -images"), log.end());

  // A subscriber that goes first is taken off the list: no call reaches a freed object.
  auto* other = new TProbe(&formB, "other", &log);
  other->FreeNotification(editor);
  delete editor;
  log.clear();
  delete other;
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& s) { return s.starts_with("editor"); }),
            0);

  auto* x = new TProbe(&formB, "x", &log);
  x->FreeNotification(&formA);
  x->RemoveFreeNotification(&formA);
  log.clear();
  delete x;
  EXPECT_EQ(std::find(log.begin(), log.end(), "A -x"), log.end());
}

TEST(ComponentTest, NamesAreIdentifiersUniqueAmongSiblings) {
  TComponent form;
  auto* one = new TComponent(&form);
  auto* two = new TComponent(&form);
  one->SetName("CodeEdit1");
  one->SetTag(999);
  EXPECT_EQ(form.FindComponent("codeedit1"), one);
  EXPECT_EQ(one->Tag(), 999);
  try {
    two->SetName("CODEEDIT1");
    FAIL() << "no exception";
  } catch (const EComponentError& e) {
    EXPECT_STREQ(e.what(), "A component named CODEEDIT1 already exists");
  }
  try {
    two->SetName("1st");
    FAIL() << "no exception";
  } catch (const EComponentError& e) {
    EXPECT_STREQ(e.what(), "'1st' is not a valid component name");
  }
  two->SetName("_Two2");
  EXPECT_EQ(two->Name(), "_Two2");

  // Moving a component to another owner takes it out of the first.
  TComponent other;
  other.InsertComponent(two);
  EXPECT_EQ(form.ComponentCount(), 1);
  EXPECT_EQ(two->Owner(), &other);
  form.RemoveComponent(one);  // the caller owns it now
  EXPECT_EQ(one->Owner(), nullptr);
  delete one;
}

// A persistent object that copies from its own class only.
class TColorSet : public TPersistent {
 public:
  int color = 0;
  void Assign(const TPersistent* source) override {
    if (auto* c = dynamic_cast<const TColorSet*>(source)) {
      color = c->color;
      return;
    }
    TPersistent::Assign(source);
  }
};

// One that knows how to copy itself into a TColorSet (AssignTo).
class TPalette : public TPersistent {
 public:
  int first = 7;

 protected:
  void AssignTo(TPersistent* dest) const override {
    if (auto* c = dynamic_cast<TColorSet*>(dest)) {
      c->color = first;
      return;
    }
    TPersistent::AssignTo(dest);
  }
};

TEST(PersistentTest, AssignAsksTheSourceAndOtherwiseCannotAssign) {
  TColorSet a, b;
  b.color = 3;
  a.Assign(&b);
  EXPECT_EQ(a.color, 3);
  TPalette palette;
  a.Assign(&palette);
  EXPECT_EQ(a.color, 7);

  struct Case {
    TPersistent* dest;
    const TPersistent* source;
    const char* message;
  };
  TComponent component;
  const Case cases[] = {
      {&palette, &a, "Cannot assign a TColorSet to a TPalette"},
      {&a, nullptr, "Cannot assign a nil to a TColorSet"},
      {&component, &palette, "Cannot assign a TPalette to a TComponent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      c.dest->Assign(c.source);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

struct Listener {
  int calls = 0;
  void Changed(TObject*) { ++calls; }
  void Other(TObject*) { calls += 100; }
};
void FreeHandler(TObject*) {}

TEST(MethodTest, IdentityIsCodeAndObject) {
  Listener l1, l2;
  TNotifyEvent m1(&l1, &Listener::Changed);
  TNotifyEvent m1again(&l1, &Listener::Changed);
  TNotifyEvent m2(&l2, &Listener::Changed);
  TNotifyEvent other(&l1, &Listener::Other);
  EXPECT_EQ(m1, m1again);
  EXPECT_FALSE(m1 == m2);     // same code, other object
  EXPECT_FALSE(m1 == other);  // same object, other code
  EXPECT_EQ(m1.Object(), &l1);
  m1(nullptr);
  m1again(nullptr);
  EXPECT_EQ(l1.calls, 2);

  TNotifyEvent f(&FreeHandler);
  EXPECT_EQ(f, TNotifyEvent(&FreeHandler));
  EXPECT_EQ(f.Object(), nullptr);

  auto lambda = TNotifyEvent::FromCallable([&](TObject*) { ++l2.calls; }, &l2);
  auto copy = lambda;
  EXPECT_EQ(copy, lambda);
  EXPECT_FALSE(lambda == TNotifyEvent::FromCallable([&](TObject*) { ++l2.calls; }, &l2));
  copy(nullptr);
  EXPECT_EQ(l2.calls, 1);

  TNotifyEvent empty;
  EXPECT_FALSE(empty.Assigned());
  EXPECT_EQ(empty, TNotifyEvent(nullptr));
  empty(nullptr);  // nothing happens
  TMethod<int(int)> none;
  EXPECT_EQ(none(5), 0);
}

TEST(ObjectTest, ClassNamesDropNamespaces) {
  TComponent c;
  EXPECT_EQ(c.ClassName(), "TComponent");
  EXPECT_EQ(ClassNameOf(nullptr), "nil");
}

}  // namespace
}  // namespace kv
