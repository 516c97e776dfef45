# Sphinx settings of the Ombrisk documentation (scripts/docs builds it).
project = "Ombrisk"
author = "The Ombrisk developers"
extensions = ["myst_parser", "sphinx.ext.autodoc", "sphinx.ext.mathjax"]
myst_enable_extensions = ["dollarmath"]
source_suffix = {".md": "markdown", ".rst": "restructuredtext"}
exclude_patterns = ["_build", "figures/*.py", "generated/*.ipynb"]
html_theme = "sphinx_rtd_theme"
autodoc_member_order = "bysource"
myst_heading_anchors = 2  # links to sections: page.md#a-heading
