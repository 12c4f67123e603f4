"""Replacing one section of bench/RESULTS.md in place, for the parts that can be measured again alone."""


def replace_section(text, heading, section):
    """The text with the section that starts at heading replaced by the given lines (or added at the end)."""
    lines = text.rstrip("\n").split("\n")
    if heading not in lines:
        return "\n".join(lines + [""] + section).rstrip("\n") + "\n"
    start = lines.index(heading)
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    return "\n".join(lines[:start] + section + lines[end:]).rstrip("\n") + "\n"
