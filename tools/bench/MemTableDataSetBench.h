#pragma once
// The dataset part of memtable_bench (MemTableDataSetBench.cpp): the table used through its
// public dataset API against SQLite, step by step. Answers the program's exit code.
#include "framework/System.h"

int RunMemTableDataSetBench(Integer Count, Integer Rounds, const char* Steps);
