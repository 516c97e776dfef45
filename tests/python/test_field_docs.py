"""The attributes' docstrings come from the same table as ombrisk-batch's
--list-fields: every field of the listing is an attribute, set by name or,
for placement, read only, and says what the listing says."""
import json

import pytest

import ombrisk


def test_every_listed_field_is_an_attribute_with_the_listings_words(batch_program):
    listing = json.loads(batch_program("--list-fields").stdout)["fields"]
    assert listing
    m = ombrisk.Model(seed=1)
    for f in listing:
        prop = getattr(ombrisk.Model, f["name"])
        assert isinstance(prop, property), f["name"]
        assert (prop.fset is not None) == (f["set_with"] == "--set"), f["name"]
        assert getattr(m, f["name"]) == f["start"], f["name"]
        doc = prop.__doc__
        assert doc.startswith(f["meaning"] + "."), (f["name"], doc)
        assert f"Starts at {f['start']!r} " in doc, (f["name"], doc)
        assert f["allowed"] in doc, (f["name"], doc)
        assert ("does not keep it" in doc) != f["data_file"], (f["name"], doc)
    with pytest.raises(AttributeError):
        m.border = 3
