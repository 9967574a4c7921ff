#pragma once
// A result view that only counts what the search hands over, so a benchmark
// times the engine and its hand-off without a tree to fill.
#include "trovix/bufsrch.h"

#include <cstdio>
#include <string>

class CountingView : public trovix::TSearchResultView {
public:
    int AddFileNode(const trovix::TSearchResult &) override { return Files++; }
    void AddLineNode(int, const trovix::TSearchResult &) override { ++Lines; }
    void SelectNode(int) override {}
    void ExpandNode(int) override {}
    void ExpandAll() override {}
    std::string StatusText() const override { return Status; }
    void SetStatusText(const std::string &text) override { Status = text; }
    void ShowError(const std::string &text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
    int Files = 0;
    long Lines = 0;
    std::string Status;
};
