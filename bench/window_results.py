"""The window's part of bench/RESULTS.md: goal rows for the ratios table and a section of its own."""

import statistics

import sections

MB = 1e6
CLICK_WAIT_GOAL_MS = 250
WEB_PEAK_GOAL = 800 * MB
PROGRAM_OVER_CLI_GOAL = 150 * MB
DIALOG_OPEN_GOAL_MS = 300
SCROLL_STEP_GOAL_MS = 50
LIST_ELEMENTS_GOAL = 5000
HEADING = "## The window"
DIALOGS = ["whitelist", "extract", "duplicates", "corrupted", "sort"]


def _verdict(ok):
    return "—" if ok is None else ("met" if ok else "missed")


def _ms(value):
    return "—" if value is None else (f"{value:.0f} ms" if value < 10000 else f"{value / 1000:.1f} s")


def _mb(kib):
    return "—" if kib is None else f"{kib * 1024 / MB:.0f} MB"


def _entries(raw):
    return [e for e in raw.get("window", {}).get("results", []) if e.get("windows")]


def _scans(entry):
    return [w["scan"] for w in entry["windows"] if "report_ms" in w["scan"]]


def _most(entry, get):
    values = [v for v in (get(w) for w in entry["windows"]) if v is not None]
    return max(values) if values else None


def _dialog_values(entry, name, key):
    return [w["dialogs"][name][key] for w in entry["windows"]
            if name in w.get("dialogs", {}) and w["dialogs"][name].get(key) is not None]


def goal_for(cli_seconds):
    """Report on screen within 1.5 times the command-line scan, or the scan plus 1 s, whichever is more."""
    return max(1.5 * cli_seconds * 1000, cli_seconds * 1000 + 1000)


def report_goal_ms(entry):
    return goal_for(entry["cli"]["seconds"])


def shown_ms(entry):
    """When the new report's figures were on screen (the fonts may still be arriving); older runs: report_ms."""
    scans = _scans(entry)
    return statistics.median(s.get("shown_ms") or s["report_ms"] for s in scans) if scans else None


def report_ms(entry):
    """When every font of the report was on the page and runScan had returned."""
    return statistics.median(s["report_ms"] for s in _scans(entry)) if _scans(entry) else None


def longest_wait_ms(entry):
    """The longest wait of the page's event loop in any run: the scan, each dialog's opening, scrolling, closing."""
    waits = [s.get("lag_ms") for s in _scans(entry)]
    for name in DIALOGS:
        waits += _dialog_values(entry, name, "lag_ms")
    waits = [w for w in waits if w is not None]
    return max(waits) if waits else None


def ratio_rows(raw):
    """[comparison, kernwell, other, ratio, goal, verdict] rows for the ratios table."""
    rows = []

    def add(label, mine, other, ratio, goal, ok):
        rows.append([label, mine, other, "—" if ratio is None else f"{ratio:.2f}", goal, _verdict(ok)])

    for entry in _entries(raw):
        name, goal = entry["name"], entry["name"] == "150k"
        shown, complete, budget = shown_ms(entry), report_ms(entry), report_goal_ms(entry)
        if shown is not None:
            add(f"window {name}: report on screen / max(1.5 × CLI scan, CLI scan + 1 s)", _ms(shown), _ms(budget),
                shown / budget, "≤ 1" if goal else "—", shown <= budget if goal else None)
            add(f"window {name}: every font on the page (review lists ready) / the same", _ms(complete),
                _ms(budget), complete / budget, "—", None)
        wait = longest_wait_ms(entry)
        if wait is not None:
            add(f"window {name}: longest click wait / 250 ms", _ms(wait), "250 ms", wait / CLICK_WAIT_GOAL_MS,
                "≤ 1", wait <= CLICK_WAIT_GOAL_MS)
        web = _most(entry, lambda w: w.get("web_peak_kib"))
        if web is not None:
            add(f"window {name}: web process peak / 800 MB", _mb(web), "800 MB", web * 1024 / WEB_PEAK_GOAL,
                "≤ 1" if goal else "—", web * 1024 <= WEB_PEAK_GOAL if goal else None)
        program = _most(entry, lambda w: w.get("program_peak_kib"))
        if program is not None:
            allowed = entry["cli"]["peak_kib"] * 1024 + PROGRAM_OVER_CLI_GOAL
            add(f"window {name}: program peak / (CLI scan peak + 150 MB)", _mb(program), f"{allowed / MB:.0f} MB",
                program * 1024 / allowed, "≤ 1" if goal else "—", program * 1024 <= allowed if goal else None)
        opens = [v for d in DIALOGS for v in _dialog_values(entry, d, "open_ms")]
        if opens:
            add(f"window {name}: slowest dialog opening / 300 ms", _ms(max(opens)), "300 ms",
                max(opens) / DIALOG_OPEN_GOAL_MS, "≤ 1" if goal else "—",
                max(opens) <= DIALOG_OPEN_GOAL_MS if goal else None)
        steps = [v for d in DIALOGS for v in _dialog_values(entry, d, "scroll_max_ms")]
        if steps:
            add(f"window {name}: slowest scroll step of one screen / 50 ms", _ms(max(steps)), "50 ms",
                max(steps) / SCROLL_STEP_GOAL_MS, "≤ 1" if goal else "—",
                max(steps) <= SCROLL_STEP_GOAL_MS if goal else None)
        elements = [v for d in DIALOGS for v in _dialog_values(entry, d, "list_elements")]
        if elements:
            add(f"window {name}: most elements in a list / 5,000", f"{max(elements):,}", "5,000",
                max(elements) / LIST_ELEMENTS_GOAL, "≤ 1", max(elements) <= LIST_ELEMENTS_GOAL)
    return rows


def _run_rows(entry):
    rows = []
    for i, w in enumerate(entry["windows"], 1):
        s = w["scan"]
        if "error" in s:
            rows.append([entry["name"], i, "", f"failed: {s['error']}", "", "", "", "", "", "", "", ""])
            continue
        cli = w.get("cli_seconds")
        shown = s.get("shown_ms") or s["report_ms"]
        goal = "—" if cli is None else f"{shown / goal_for(cli):.2f}"
        rows.append([entry["name"], i, _ms(None if cli is None else cli * 1000), _ms(shown), goal,
                     _ms(s["report_ms"]), _ms(s.get("answered_ms")), _ms(s.get("lag_ms")),
                     _mb(w["idle"]["program_rss_kib"]), _mb(w["program_peak_kib"]), _mb(w["idle"]["web_rss_kib"]),
                     _mb(w["web_peak_kib"])])
    return rows


def _dialog_rows(entry):
    rows = []
    for name in DIALOGS:
        def most(key):
            values = _dialog_values(entry, name, key)
            return max(values) if values else None

        errors = {w["dialogs"][name]["error"] for w in entry["windows"]
                  if "error" in w.get("dialogs", {}).get(name, {})}
        if errors:
            rows.append([entry["name"], name, "failed: " + "; ".join(sorted(errors)), "", "", "", "", "", ""])
            continue
        rows.append([entry["name"], name, _ms(most("open_ms")), f"{most('elements') or 0:,}",
                     f"{most('list_elements') or 0:,}", _ms(most("scroll_median_ms")), _ms(most("scroll_max_ms")),
                     _ms(most("lag_ms")),
                     f"{_mb(most('web_rss_before_kib'))} → {_mb(most('web_rss_open_kib'))} → "
                     f"{_mb(most('web_rss_closed_kib'))}"])
    return rows


def _table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    return lines + ["| " + " | ".join(str(v) for v in row) + " |" for row in rows]


def section(raw):
    """Markdown lines of the window section, starting with its heading; empty when the window was not run."""
    window = raw.get("window")
    if window is None:
        return []
    if "error" in window:
        return [HEADING, "", f"Not measured: {window['error']}.", ""]
    entries = _entries(raw)
    lines = [HEADING, "",
             "The real program under Xvfb (1920 × 1080, CPU painting), driven by WebKitWebDriver "
             "(`bench/window_bench.mjs`), each run in a fresh window with its own HOME after the start-up scan of the "
             f"system fonts; load average {window.get('load_average', 0):.1f} at the end. The command-line scan "
             "(`kernwell scan DIR --json`, warm cache after one unmeasured scan) runs just before each window, and "
             f"alone until there are {window.get('runs', 0)} of it. *Report on screen*: from the page's scan call "
             "(`runScan`) to the second frame after the new report's figures are put on the page (a report of "
             "several slices shows them from its summary, while its fonts arrive); *every font*: to the second frame "
             "after `runScan` returns, with every font on the page and the review lists ready; *answered*: the back "
             "end's last progress event, when the scan and the report's summary are done. *Longest wait*: the latest tick of a 10 ms timer on the page, which is "
             "how long a click would have waited. Peaks are `VmHWM`; *idle* is `VmRSS` with the start-up report on "
             "screen.", "",
             *_table(["library", "run", "CLI scan just before", "report on screen", "report / its goal",
                      "every font", "answered", "longest wait", "program idle",
                      "program peak", "web idle", "web peak"], [r for e in entries for r in _run_rows(e)]), ""]
    for e in entries:
        c = e["cli"]
        lines.append(f"- Library {e['name']}: command-line scan {c['seconds'] * 1000:.0f} ms (median of "
                     f"{c['runs']}: {', '.join(f'{v:.2f}' for v in c.get('runs_s', []))} s), peak "
                     f"{_mb(c['peak_kib'])}; report goal {_ms(report_goal_ms(e))}. Report delivered to the page "
                     f"without rendering it: {_ms(e['parts'].get('load_ms'))}, longest wait "
                     f"{_ms(e['parts'].get('lag_ms'))}.")
        if "old_path" in e:
            o = e["old_path"]
            lines.append(f"  One script message instead (the whole report as one {o['characters'] / MB:.0f} MB text "
                         f"and one `JSON.parse`): message {_ms(o['message_ms'])}, parse {_ms(o['parse_ms'])}, "
                         f"longest wait {_ms(o['lag_ms'])}, web peak {_mb(o['web_peak_kib'])}, program peak "
                         f"{_mb(o['program_peak_kib'])}.")
    lines += ["", "Dialogs, the largest figure over the runs: each opened by its button, its longest list scrolled "
              "8 screens (one `scrollTop` step each, timed to the second frame), then closed; the web process's "
              "resident memory before opening, open, and 5 s after closing.", "",
              *_table(["library", "dialog", "open", "elements in the dialog", "elements in the list while scrolling",
                       "scroll step, median", "scroll step, slowest", "longest wait", "web memory: before → open → "
                       "closed"], [r for e in entries for r in _dialog_rows(e)]), ""]
    return lines + installed_section(raw)


def _installed_rows(entry):
    rows = []
    budget = goal_for(entry["cli"]["seconds"])
    for i, w in enumerate([entry["first_start"], *entry["windows"]]):
        s = w["start"]
        opens = [d["open_ms"] for d in w["dialogs"].values() if d.get("open_ms") is not None]
        steps = [d["scroll_max_ms"] for d in w["dialogs"].values() if d.get("scroll_max_ms") is not None]
        waits = [s.get("lag_ms")] + [d.get("lag_ms") for d in w["dialogs"].values()]
        waits = [v for v in waits if v is not None]
        rows.append([entry["name"], "first, no fontconfig cache" if i == 0 else i, _ms(s.get("first_paint_ms")),
                     _ms(s.get("program_first_paint_ms")), _ms(s.get("report_ms")), "—" if i == 0 else f"{s['report_ms'] / budget:.2f}",
                     _ms(max(waits) if waits else None), _ms(max(opens) if opens else None),
                     _ms(max(steps) if steps else None), _mb(w["program_peak_kib"]), _mb(w["web_peak_kib"])])
    return rows


def installed_section(raw):
    """Markdown lines of the installed-library part of the window section; empty when it was not run."""
    installed = raw.get("window_installed")
    if installed is None:
        return []
    title = "### With the fonts installed in the user's font folder"
    if "error" in installed:
        return [title, "", f"Not measured: {installed['error']}.", ""]
    entries = [e for e in installed.get("results", []) if e.get("windows")]
    lines = [title, "",
             "Each library hard-linked into a benchmark HOME's `~/.local/share/fonts` (fontconfig reads the links "
             "as the files they are). The first start runs before fontconfig's caches exist; then `fc-cache`, and "
             "each start follows a command-line system scan (`kernwell scan --json`) under the same HOME. Times "
             "from launch (WebDriver's session start included) to the page's first paint and to the start-up scan's "
             "report on screen (and the first paint from the program's own start, without WebDriver's, to the nearest "
             "10 ms clock tick); *report / its goal* against max(1.5 × CLI scan, CLI scan + 1 s); the longest wait "
             "from the first moment a script runs in the page through the report and every dialog; "
             f"load average {installed.get('load_average', 0):.1f} at the end.", "",
             *_table(["library", "start", "first paint", "first paint from the program's start", "report on screen",
                      "report / its goal", "longest wait",
                      "slowest dialog", "slowest scroll step", "program peak", "web peak"],
                     [r for e in entries for r in _installed_rows(e)]), ""]
    for e in entries:
        c = e["cli"]
        lines.append(f"- Library {e['name']}: installed in {e['install_s']:.1f} s, `fc-cache` {e['fc_cache_s']:.1f} s; "
                     f"command-line system scan {c['seconds'] * 1000:.0f} ms (median; "
                     f"{', '.join(f'{v:.2f}' for v in c.get('runs_s', []))} s), peak {_mb(c['peak_kib'])}, so the "
                     f"program's peak goal is {(c['peak_kib'] * 1024 + PROGRAM_OVER_CLI_GOAL) / MB:.0f} MB.")
    return lines + [""]


def replace_section(text, raw):
    """RESULTS.md with the window section replaced in place (or added at the end), the rest as it stands."""
    return sections.replace_section(text, HEADING, section(raw))
