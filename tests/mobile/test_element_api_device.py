"""The element handle end to end: the real engine and adb client against the simulated phone."""

import pytest

LIST = "com.orvanta.sample:id/item_list"
ROW_2 = "bounds=0,412,1080,572"


@pytest.fixture
def phone(sim, project_dir):
    """A Mobile on the simulated phone whose every read dumps the screen afresh."""
    from orvanta.api.mobile import Mobile

    mobile = Mobile()
    mobile._executor.adb.cache_ttl = 0
    return mobile


@pytest.fixture
def item_list(sim, phone):
    sim.device().go_to("items")
    return phone


def test_child_and_sibling_navigation_walks_the_list(item_list):
    row = item_list.element(LIST).child(1)
    assert row.target == ROW_2
    assert row.get_all_text() == "Item 2 $6.99 Add"

    title = row.child(0)
    assert title.get_text() == "Item 2"
    assert title.sibling(1).get_text() == "$6.99"
    assert title.sibling(2).get_attribute("class") == "android.widget.Button"
    assert title.parent().target == ROW_2
    assert [handle.target for handle in item_list.element("Item 2").siblings()] == [
        "bounds=60,432,640,502", "bounds=60,502,640,557", "bounds=760,442,1020,542"]
    assert [handle.get_text() for handle in row.children()] == ["Item 2", "$6.99", "Add"]


def test_a_navigated_handle_is_found_by_the_checks_and_waits(item_list):
    add = item_list.element("Item 3").sibling(2)
    assert add.is_present() is True
    assert add.wait_for_element(timeout=5) is item_list
    assert item_list.is_present(add.target) and item_list.is_enabled(add.target)
    assert item_list.element(LIST).child(1).is_present() is True


def test_a_navigated_handle_acts_on_its_rectangle(sim, item_list):
    add = item_list.element("Item 3").sibling(2)
    assert add.tap() is item_list

    item_list.verify_text("Cart: 1")
    assert add.get_text() == "Added"
    assert sim.journal_commands().count("input tap 890 652") == 1


@pytest.mark.parametrize(
    "navigate, message",
    [
        (lambda root: root.parent(timeout=0), "Could not find parent for element: bounds=0,0,1080,2400"),
        (lambda root: root.child(5, timeout=0), "Could not find child at index 5 for element: bounds=0,0,1080,2400"),
        (lambda root: root.sibling(-1, timeout=0),
         "Could not find sibling at index -1 for element: bounds=0,0,1080,2400"),
    ],
)
def test_navigation_past_the_tree_raises_value_error(item_list, navigate, message):
    with pytest.raises(ValueError) as raised:
        navigate(item_list.element("bounds=0,0,1080,2400"))
    assert str(raised.value) == message


def test_a_leaf_has_no_children(item_list):
    assert item_list.element("Item 1").children(timeout=0) == []


def test_relational_fill_from_a_handle_types_into_the_field_below_the_anchor(sim, phone):
    phone.element("Orvanta logo").below("Sign in to continue").input().fill("ada")
    phone.below("Username").input().fill("open sesame")
    phone.execute()

    device = sim.device()
    assert (device.field("username"), device.field("password")) == ("ada", "open sesame")
    assert phone.input("com.orvanta.sample:id/username").get_text() == "ada"
    assert phone.below("Sign in to continue").input().get_text() == "ada"
