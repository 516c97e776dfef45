"""Where a sweep's runs find and leave their files in its output folder: as
little as a chunk's runner needs, so that it starts quickly (it starts once
per chunk)."""

SPINUP_COLUMN = "spinup"
STATES_DIR = "states"
TRACES_DIR = "traces"


def state_file(group: str) -> str:
    """The state spin-up `group` saves and its branches start from."""
    return f"{STATES_DIR}/spinup_{group}.npz"


def chunk_groups(table: list[dict[str, str]], first: int, last: int) -> list[str]:
    """The spin-up groups the rows first..last (from 1) start from."""
    return sorted({r[SPINUP_COLUMN] for r in table[first - 1:last]}, key=int)
