/*
 * Tests TAdFixHelper, which runs the scan or fix pass of each registered category in turn, on a
 * worker thread unless thread mode is off, and posts progress pairs to a target window. Categories
 * made here from TBaseExecItem script what a pass does: TTestCategory lists named items and can
 * throw, fail a deletion or call Stop; TBlockingCategory holds its scan on an event;
 * TCountingCategory counts scans in a counter that outlives it. TProgressWindow collects each
 * (WPARAM, LPARAM) pair, and WaitFinal waits for the whole run's end before Take hands them over.
 * As the expected lists read, wp 1 to 6 are scan begin, scan end, update, fix begin, fix end and
 * failed deletion, and lp is the category's index or ProgressWholeRun (1001).
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "engine/AdFixHelper.h"
#include "tests/support/ProgressWindow.h"
#include "tests/support/TestSupport.h"

namespace {

using TTexts = std::vector<std::wstring>;
using TMsg = std::pair<WPARAM, LPARAM>;
using TMsgs = std::vector<TMsg>;

// An item that notes its own release.
class TTrackedItem : public TLnkItem {
public:
  // The freed list is shared with the category and the test, so it can still be read after the
  // item and its category are gone.
  TTrackedItem(std::shared_ptr<std::vector<std::wstring>> freed, const std::wstring& name) : FFreed(std::move(freed)) {
    FileName = name;
  }
  // Appends on destruction, so the list gives the order in which items were released: a fix over
  // {a1, -a2, a3} frees a3 and then a1.
  ~TTrackedItem() override { FFreed->push_back(FileName); }

private:
  std::shared_ptr<std::vector<std::wstring>> FFreed;
};

// A category following the pass contract: each found item is one step; the fix
// goes from the last item to the first, reports the names in Failing as not
// removed, and frees every handled item.
class TTestCategory : public TBaseExecItem {
public:
  // "test" is the name OnAddType is handed when the category is registered.
  explicit TTestCategory(TTexts names) : FNames(std::move(names)) { fTypeInfo.TranName = L"test"; }

  // Handed to every item this category makes, so it collects the names of all of them.
  std::shared_ptr<TTexts> Freed = std::make_shared<TTexts>();
  // The names of the ticked items, in the order the fix reached them.
  TTexts FixVisits;
  // For these names DoDelFail is called before the item is deleted, as if its file would not go.
  std::set<std::wstring> Failing;
  bool RaiseInScan = false;  // after the first item
  bool RaiseInFix = false;   // right after the fix begins
  bool StopInScan = false;   // asks the orchestrator to stop
  int Scans = 0;
  bool Terminated() const { return fTerminated; }
  const TTextList* Exclusion() const { return fExclusion; }

protected:
  // Each found item gets its own update. With RaiseInScan the throw comes after the first item is
  // added and updated, so DoScanEnd is never reached: b in the first test keeps one item and sends
  // no end message.
  void DoScan() override {
    ++Scans;
    DoScanBegin();
    for (const auto& name : FNames) {
      auto item = std::make_unique<TTrackedItem>(Freed, name);
      item->Checked = name[0] != L'-';  // "-name": left unticked by the user
      AddFoundItem(std::move(item));
      DoUpdate();
      if (RaiseInScan) throw std::runtime_error("scan failed");
    }
    // Stopping from inside the pass still lets this category end; the test at 673 shows that the
    // following categories are then skipped.
    if (StopInScan) fOwner->Stop();
    DoScanEnd();
  }
  // Walking from Count() - 1 down means DeleteItemAt(i) never shifts an index still to be visited.
  // For {a1, -a2, a3} with a3 failing: a3 fails, is deleted and its update sees 2 items; -a2 is
  // skipped; a1 is deleted and its update sees 1.
  void DoFix() override {
    DoFixBegin();
    if (RaiseInFix) throw std::runtime_error("fix failed");
    for (int32_t i = Count() - 1; i >= 0 && !fTerminated; --i) {
      if (!Get(i)->Checked) continue;
      fCurItemIndex = i;
      FixVisits.push_back(Get(i)->FileName);
      if (Failing.count(Get(i)->FileName)) DoDelFail();
      DeleteItemAt(i);
      DoUpdate();
    }
    DoFixEnd();
  }

private:
  TTexts FNames;
};

// The helper owns the category; the raw pointer stays usable only as long as the helper lives.
TTestCategory* Add(TAdFixHelper& helper, TTexts names) {
  auto category = std::make_unique<TTestCategory>(std::move(names));
  TTestCategory* raw = category.get();
  helper.AddItem(std::move(category));
  return raw;
}

TEST(AdFixHelper, ScanRunsOnWorkerSendsPerCategoryMessagesAndGoesOnAfterAFailure) {
  TProgressWindow window;
  TAdFixHelper helper(nullptr, window.Handle());
  TTestCategory* a = Add(helper, {L"a1", L"a2"});
  TTestCategory* b = Add(helper, {L"b1", L"b2"});
  b->RaiseInScan = true;
  TTestCategory* c = Add(helper, {L"c1"});

  std::vector<bool> busy;
  std::vector<std::pair<LPARAM, int32_t>> countsAtEnd;
  // Runs on the window's thread as each pair arrives. Busy is true for every pair but the last, so
  // Busy is cleared before the whole run's end is sent.
  window.OnProgress = [&](WPARAM wp, LPARAM lp) {
    busy.push_back(helper.Busy());
    if (wp == ProgressScanEnd && lp != ProgressWholeRun) countsAtEnd.emplace_back(lp, helper.GetItem(lp)->Count());
  };
  helper.Scan();
  ASSERT_TRUE(window.WaitFinal());

  // b's throw leaves it with a begin and one update; c still runs, with index 2.
  const TMsgs expected = {{1, 1001}, {1, 0}, {3, 0}, {3, 0}, {2, 0},  // a
                          {1, 1},    {3, 1},                          // b raises: no end
                          {1, 2},    {3, 2}, {2, 2},                  // c
                          {2, 1001}};
  EXPECT_EQ(window.Take(), expected);
  EXPECT_TRUE(window.AllSentFromOtherThread());
  ASSERT_EQ(busy.size(), expected.size());
  for (size_t i = 0; i + 1 < busy.size(); ++i) EXPECT_TRUE(busy[i]) << i;
  EXPECT_FALSE(busy.back());
  // Item counts at each category's end: a has 2, c has 1, and b, which never ended, is missing.
  EXPECT_EQ(countsAtEnd, (std::vector<std::pair<LPARAM, int32_t>>{{0, 2}, {2, 1}}));
  ASSERT_EQ(helper.Failures().size(), 1u);
  EXPECT_EQ(helper.Failures()[0].Index, 1);
  EXPECT_EQ(a->Count(), 2);
  EXPECT_EQ(b->Count(), 1);  // what it found before the error stays listed
  EXPECT_EQ(c->Count(), 1);
  // AddFoundItem stamps each item with its position, its category and a button rectangle left at
  // -1.
  EXPECT_EQ(a->Get(1)->ItemIndex, 1);
  EXPECT_EQ(a->Get(1)->ExecItem, a);
  EXPECT_EQ(a->Get(1)->BtnRect.Left, -1);
  EXPECT_FALSE(helper.Busy());
  EXPECT_FALSE(a->Working());
  EXPECT_FALSE(b->Working());
}

TEST(AdFixHelper, FixGoesLastToFirstFreesHandledItemsAndAnswersTheFailedFile) {
  TProgressWindow window;
  TAdFixHelper helper(nullptr, window.Handle());
  TTestCategory* a = Add(helper, {L"a1", L"-a2", L"a3"});
  a->Failing = {L"a3"};
  TTestCategory* b = Add(helper, {L"b1"});
  b->RaiseInFix = true;
  TTestCategory* c = Add(helper, {L"c1"});

  helper.Scan();
  ASSERT_TRUE(window.WaitFinal());
  window.Take();

  std::vector<std::wstring> failedFiles;
  std::vector<int32_t> countsAtUpdate;
  window.OnProgress = [&](WPARAM wp, LPARAM lp) {
    if (wp == ProgressDelFail) failedFiles.push_back(helper.GetItem(lp)->GetDelFailFile());
    if (wp == ProgressUpdate && lp == 0) countsAtUpdate.push_back(a->Count());
  };
  helper.Fix();
  ASSERT_TRUE(window.WaitFinal());

  // a sends one failure message for a3 and two updates; -a2 gets none. b throws right after its
  // fix begins, so its item stays.
  const TMsgs expected = {{4, 1001}, {4, 0}, {6, 0}, {3, 0}, {3, 0}, {5, 0},  // a: a3 fails, a2 unticked
                          {4, 1},                                            // b raises: no end
                          {4, 2},    {3, 2}, {5, 2},                         // c
                          {5, 1001}};
  EXPECT_EQ(window.Take(), expected);
  EXPECT_TRUE(window.AllSentFromOtherThread());
  EXPECT_EQ(failedFiles, TTexts{L"a3"});
  EXPECT_EQ(a->FixVisits, (TTexts{L"a3", L"a1"}));
  // Each update for category 0 already sees the count after that item's deletion: 2, then 1.
  EXPECT_EQ(countsAtUpdate, (std::vector<int32_t>{2, 1}));  // each handled item is gone before its update
  EXPECT_EQ(*a->Freed, (TTexts{L"a3", L"a1"}));
  ASSERT_EQ(a->Count(), 1);
  EXPECT_EQ(a->Get(0)->FileName, L"-a2");
  EXPECT_EQ(b->Count(), 1);
  EXPECT_EQ(c->Count(), 0);
  EXPECT_EQ(a->GetDelFailFile(), L"");  // outside a fix
  EXPECT_FALSE(helper.Busy());
}

TEST(AdFixHelper, RunsWithoutCategoriesSendOnlyTheWholeRunMessages) {
  TProgressWindow window;
  TAdFixHelper helper(nullptr, window.Handle());
  helper.Scan();
  ASSERT_TRUE(window.WaitFinal());
  // With no categories, each run sends only its whole-run begin and end.
  EXPECT_EQ(window.Take(), (TMsgs{{1, 1001}, {2, 1001}}));
  helper.Fix();
  ASSERT_TRUE(window.WaitFinal());
  EXPECT_EQ(window.Take(), (TMsgs{{4, 1001}, {5, 1001}}));
}

TEST(AdFixHelper, SecondScanFreesThePreviousItemsBeforeItBegins) {
  TProgressWindow window;
  TAdFixHelper helper(nullptr, window.Handle());
  TTestCategory* a = Add(helper, {L"x", L"y"});
  helper.Scan();
  ASSERT_TRUE(window.WaitFinal());
  TLnkItem* firstX = a->Get(0);
  ASSERT_NE(firstX, nullptr);
  EXPECT_TRUE(a->Freed->empty());

  std::vector<int32_t> countAtRunBegin;
  window.OnProgress = [&](WPARAM wp, LPARAM lp) {
    // At the whole run's begin the previous scan's items are already freed, so the count seen
    // there is 0.
    if (wp == ProgressScanBegin && lp == ProgressWholeRun) countAtRunBegin.push_back(a->Count());
  };
  helper.Scan();
  ASSERT_TRUE(window.WaitFinal());
  EXPECT_EQ(countAtRunBegin, std::vector<int32_t>{0});
  // Both items of the first scan (x and y) were freed; the second scan listed two new ones.
  EXPECT_EQ(a->Freed->size(), 2u);
  EXPECT_EQ(a->Count(), 2);
  EXPECT_EQ(a->Scans, 2);
}

TEST(AdFixHelper, RemoveItemFreesOnlyAnItemThatACategoryHolds) {
  TAdFixHelper helper(nullptr, nullptr);
  // Thread mode off: Scan runs its passes on the calling thread, so it has finished when it
  // returns and no window or wait is needed.
  helper.SetThreadMode(false);
  TTestCategory* a = Add(helper, {L"a1", L"a2"});
  TTestCategory* b = Add(helper, {L"b1"});
  helper.Scan();

  auto strayFreed = std::make_shared<TTexts>();
  // Shares a1's name but is held by no category: RemoveItem matches the item itself, not its name.
  TTrackedItem stray(strayFreed, L"a1");
  helper.RemoveItem(&stray);
  helper.RemoveItem(nullptr);
  EXPECT_EQ(a->Count(), 2);
  EXPECT_EQ(b->Count(), 1);
  EXPECT_TRUE(a->Freed->empty());

  helper.RemoveItem(b->Get(0));
  EXPECT_EQ(b->Count(), 0);
  EXPECT_EQ(*b->Freed, TTexts{L"b1"});
  EXPECT_EQ(a->Count(), 2);
}

TEST(AdFixHelper, WithoutATargetWindowNothingIsSent) {
  TProgressWindow window;
  TTestCategory* a = nullptr;
  {
    TAdFixHelper helper(nullptr, window.Handle());
    a = Add(helper, {L"a1"});
    helper.Scan();
    ASSERT_TRUE(window.WaitFinal());
    EXPECT_FALSE(window.Take().empty()) << "the window that is handed over gets the messages";

    // With no target window nothing is sent and WaitFinal would never return, so the test polls
    // Busy instead.
    helper.SetParWinHandle(nullptr);
    helper.Scan();  // worker thread
    ASSERT_TRUE(WaitUntil([&] { return !helper.Busy(); }, 20000));
    EXPECT_EQ(a->Scans, 2);
    EXPECT_EQ(a->Count(), 1);
    helper.Fix();
    ASSERT_TRUE(WaitUntil([&] { return !helper.Busy(); }, 20000));
    EXPECT_EQ(a->Count(), 0);
  }  // waits for the worker before freeing the categories
  EXPECT_TRUE(window.Take().empty());
}

// A category whose scan lists one item and then waits until the test lets it go.
class TBlockingCategory : public TBaseExecItem {
public:
  // Manual-reset events stay set once signalled, so a late wait still returns.
  TUniqueKernelHandle Entered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  TUniqueKernelHandle Release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};

protected:
  void DoScan() override {
    DoScanBegin();
    AddFoundItem(std::make_unique<TLnkItem>());
    SetEvent(Entered.Get());
    // The 20-second limit lets the scan end even if the test fails before releasing it.
    WaitForSingleObject(Release.Get(), 20000);
    DoScanEnd();
  }
  void DoFix() override {
    DoFixBegin();
    DoFixEnd();
  }
};

// While a run is going on, each call that would change its categories, items, exclusions or
// configuration is refused with false or -1 and changes nothing.
TEST(AdFixHelper, RunDataCannotBeChangedWhileARunIsGoingOn) {
  TProgressWindow window;
  const TTexts exclusion = {L"keep"};
  TAdFixHelper helper(nullptr, window.Handle(), &exclusion);
  auto owned = std::make_unique<TBlockingCategory>();
  TBlockingCategory* blocking = owned.get();
  ASSERT_EQ(helper.AddItem(std::move(owned)), 0);
  helper.Scan();
  ASSERT_EQ(WaitForSingleObject(blocking->Entered.Get(), 20000), WAIT_OBJECT_0);
  ASSERT_TRUE(helper.Busy());
  TLnkItem* found = blocking->Get(0);
  ASSERT_NE(found, nullptr);

  EXPECT_FALSE(helper.RemoveItem(found));
  EXPECT_FALSE(helper.SetExclusionList({L"other"}));
  EXPECT_EQ(helper.AddItem(std::make_unique<TTestCategory>(TTexts{L"x"})), -1);
  EXPECT_FALSE(helper.ClearItems());
  EXPECT_FALSE(helper.ClearExecItems());
  EXPECT_FALSE(helper.LoadConfig(L"C:\\none.do"));

  SetEvent(blocking->Release.Get());
  ASSERT_TRUE(window.WaitFinal());
  ASSERT_EQ(helper.Count(), 1);
  EXPECT_EQ(helper.GetItem(0), blocking);
  ASSERT_EQ(blocking->Count(), 1);
  EXPECT_EQ(blocking->Get(0), found);
  EXPECT_TRUE(helper.ExclusionList().Contains(L"keep"));
  EXPECT_FALSE(helper.ExclusionList().Contains(L"other"));

  // Once the run is over, the same calls go through.
  EXPECT_TRUE(helper.RemoveItem(found));
  EXPECT_EQ(blocking->Count(), 0);
  EXPECT_TRUE(helper.SetExclusionList({L"other"}));
  EXPECT_TRUE(helper.ExclusionList().Contains(L"other"));
}

// A category that counts its scans in a counter that outlives it.
class TCountingCategory : public TBaseExecItem {
public:
  explicit TCountingCategory(std::shared_ptr<std::atomic<int>> scans) : FScans(std::move(scans)) {}

protected:
  void DoScan() override {
    ++*FScans;
    DoScanBegin();
    DoScanEnd();
  }
  void DoFix() override {}

private:
  std::shared_ptr<std::atomic<int>> FScans;
};

// Scan is made to start a suspended thread, and the destructor runs on another thread, so if it
// waited for that worker the wait stays bounded by the 10 seconds below.
TEST(AdFixHelper, DestructorEndsWhenTheWorkerNeverStarted) {
  auto scans = std::make_shared<std::atomic<int>>(0);
  TUniqueKernelHandle worker;
  auto helper = std::make_unique<TAdFixHelper>(nullptr, nullptr);
  helper->AddItem(std::make_unique<TCountingCategory>(scans));
  // The thread is made but never gets to run: the system keeps it suspended.
  helper->SetThreadStarter([&worker](LPTHREAD_START_ROUTINE proc, void* param) -> HANDLE {
    HANDLE thread = CreateThread(nullptr, 0, proc, param, CREATE_SUSPENDED, nullptr);
    HANDLE copy = nullptr;
    // A duplicate of the worker's handle, so the test can resume it and wait for it even after the
    // helper has closed its own.
    if (thread) DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    worker.Set(copy);
    return thread;
  });
  helper->Scan();
  ASSERT_TRUE(worker);
  EXPECT_TRUE(helper->Busy());

  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    helper.reset();
    destroyed = true;
  });
  const bool ended = WaitUntil([&] { return destroyed.load(); }, 10000);
  // Resumed whatever the outcome, so a destructor stuck waiting ends too and the join cannot hang.
  ResumeThread(worker.Get());  // the worker runs at last (and frees a stuck destructor)
  destroyer.join();
  EXPECT_TRUE(ended) << "the destructor waited for a worker that never started";
  EXPECT_EQ(WaitForSingleObject(worker.Get(), 10000), WAIT_OBJECT_0);
  // The worker ran only after the helper was freed, and by the count it scanned nothing.
  EXPECT_EQ(*scans, 0) << "the late worker ran no pass on the freed orchestrator";
}

TEST(AdFixHelper, FailedCategoriesAreRecordedForTheRun) {
  TProgressWindow window;
  TAdFixHelper helper(nullptr, window.Handle());
  Add(helper, {L"a1"});
  TTestCategory* b = Add(helper, {L"b1"});
  b->RaiseInScan = true;
  b->RaiseInFix = true;
  helper.Scan();
  ASSERT_TRUE(window.WaitFinal());
  // A failure keeps the category's index, the exception's text and the category's name.
  std::vector<TCategoryFailure> failures = helper.Failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].Index, 1);
  EXPECT_EQ(failures[0].Error, L"scan failed");
  EXPECT_EQ(failures[0].Category, CategoryName(*b));

  helper.Fix();
  ASSERT_TRUE(window.WaitFinal());
  // Each run starts with an empty list: the scan's failure is gone and only the fix's own remains.
  failures = helper.Failures();  // the run's own failures only
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].Error, L"fix failed");

  b->RaiseInScan = false;
  helper.Scan();
  ASSERT_TRUE(window.WaitFinal());
  EXPECT_TRUE(helper.Failures().empty());
}

TEST(AdFixHelper, RegistrationNumbersCategoriesAndSharesTheExclusionList) {
  // Three entries, of which two differ only in case, leave two in the list.
  const TTexts exclusion = {L"C:\\Ads", L"c:\\ads", L"x"};
  TAdFixHelper helper(nullptr, nullptr, &exclusion);
  std::vector<std::pair<TAdFixHelper*, std::wstring>> announced;
  helper.OnAddType = [&](TAdFixHelper* sender, TAdTypeInfo& info) {
    announced.emplace_back(sender, info.TranName);
    // The handler gets a copy of the type info: the category's own TranName stays "test".
    info.TranName = L"changed";  // a copy: the category keeps its own
  };
  EXPECT_EQ(helper.AddItem(nullptr), -1);
  auto* first = Add(helper, {});
  auto* second = Add(helper, {});
  EXPECT_EQ(helper.Count(), 2);
  EXPECT_EQ(first->ItemIndex(), 0);
  EXPECT_EQ(second->ItemIndex(), 1);
  EXPECT_EQ(helper.GetItem(1), second);
  EXPECT_THROW(helper.GetItem(2), std::out_of_range);
  EXPECT_THROW(helper.GetItem(-1), std::out_of_range);
  ASSERT_EQ(announced.size(), 2u);
  EXPECT_EQ(announced[0], std::make_pair(&helper, std::wstring(L"test")));
  EXPECT_EQ(first->TypeInfo().TranName, L"test");

  EXPECT_EQ(helper.ExclusionList().Count(), 2u);  // duplicates ignored, case ignored
  EXPECT_EQ(first->Exclusion(), &helper.ExclusionList());
  helper.SetExclusionList({L"y"});
  // Categories point at the helper's one list; setting new exclusions keeps that address, so the
  // category added later sees the same list.
  EXPECT_EQ(second->Exclusion(), &helper.ExclusionList());
  EXPECT_TRUE(helper.ExclusionList().Contains(L"Y"));
  EXPECT_FALSE(helper.ExclusionList().Contains(L"x"));
}

TEST(AdFixHelper, StopEndsTheRunAfterTheCurrentCategoryAndTheNextRunStartsClear) {
  TProgressWindow window;
  TAdFixHelper helper(nullptr, window.Handle());
  TTestCategory* a = Add(helper, {L"a1"});
  a->StopInScan = true;
  TTestCategory* b = Add(helper, {L"b1"});
  helper.Scan();
  ASSERT_TRUE(window.WaitFinal());
  // a's Stop ends the run after a: a begins, updates and ends, b sends nothing and is never
  // scanned.
  EXPECT_EQ(window.Take(), (TMsgs{{1, 1001}, {1, 0}, {3, 0}, {2, 0}, {2, 1001}}));
  EXPECT_TRUE(helper.Aborted());
  EXPECT_TRUE(a->Terminated());
  EXPECT_TRUE(b->Terminated());
  EXPECT_EQ(b->Scans, 0);

  a->StopInScan = false;
  helper.Fix();
  ASSERT_TRUE(window.WaitFinal());
  // The next run clears the stop: Aborted and Terminated are false again and the fix reaches a1.
  EXPECT_FALSE(helper.Aborted());
  EXPECT_FALSE(a->Terminated());
  EXPECT_EQ(a->FixVisits, TTexts{L"a1"});  // the fix pass was not cut short by the old stop
}

}  // namespace
