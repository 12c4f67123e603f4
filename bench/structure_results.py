"""The structure checks' part of bench/RESULTS.md: what each check costs beside the digest of the same bytes."""

import sections

HEADING = "## Structure checks: the cost of each"


def section(raw):
    entry = raw.get("structure_checks")
    if not entry:
        return []
    m = raw["machine"]
    return [
        HEADING,
        "",
        f"Measured {m['date']}, load average {m['load_average']:.1f} at the start; kernwell at `{m['commit']}`. "
        f"`kw_structure_cost {entry['folder']}`: every font the sfnt reader opens, read once into memory, then on "
        "one core the SHA-256 of its bytes (the scan's largest cost, for scale), the structure checks as the scan "
        "runs them (every face), and each table's check of face 0 alone. Each figure is the fastest of 5 rounds per "
        "font, with the bytes in the cache as the digest leaves them. The outline walk is timed over every glyf; "
        "the scan walks only a glyf that records no checksum, since a recorded one is checked before it.",
        "",
        *entry["output"].rstrip("\n").split("\n"),
        "",
    ]


def replace_section(text, raw):
    """RESULTS.md with this section replaced in place (or added at the end), the rest as it stands."""
    return sections.replace_section(text, HEADING, section(raw))
