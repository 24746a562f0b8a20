import pytest

LOGIN_SCREEN = '''from orvanta.api.panel_form import PanelForm


class LoginScreen(PanelForm):
    SCREEN_IDENTIFIER = ".LoginActivity"

    def __init__(self, mobile):
        super().__init__(mobile)

    def login(self, user, password):
        self.verify_on_screen()
        self.fill("Username", user)
        self.fill("Password", password)
        self.tap("Login")
        return self


def test_login(mobile):
    LoginScreen(mobile).login("a", "b")
'''

HOME_PAGE = '''import orvanta.api.panel_form as pf
from typing import Generic, TypeVar

T = TypeVar("T")


class HomePage(pf.PanelForm, Generic[T], metaclass=type):
    SCREEN_IDENTIFIER: str = ".Annotated"
    SCREEN_IDENTIFIER = None
    SCREEN_IDENTIFIER = "It's \\"home\\""

    async def refresh(self):
        return self


class Bare:
    pass
'''

LOGIN_TEST = '''from screens.login_screen import LoginScreen


class TestLogin:
    def test_inside_class(self, mobile):
        pass


async def test_async(mobile):
    pass


def helper():
    pass


def test_login_ok(mobile):
    LoginScreen(mobile).login("user", "secret")
'''

RECORDED = '''

# Orvanta Recorded Test Script
def test_recorded_flow(mobile):
    mobile.launch_app("com.example.shop")
    mobile.tap("Login")

'''


@pytest.fixture
def sample_project(tmp_path):
    """A project with screens, pages and tests (one file with a syntax error, one longer than the prompt's
    limit, one saved with CR LF), a previous review draft and 35 evidence screenshots."""
    root = tmp_path / "project"
    files = {
        "screens/login_screen.py": LOGIN_SCREEN,
        "screens/broken.py": "class Broken(:\n    pass\n",
        "screens/long/long_screen.py": "# long\n" + "y = 22\n" * 1000,
        "screens/long-b.py": "class LongB:\n    pass\n",
        "pages/home_page.py": HOME_PAGE,
        "tests/test_login.py": LOGIN_TEST,
        "tests/notes.txt": "not python",
        ".orvanta/ai_review/screens/recorded_flow_screen.py": "\n\nclass RecordedFlowScreen:\n    pass   \n\n",
        ".orvanta/ai_review/tests/test_recorded_flow.py": "def test_recorded_flow(mobile):\n    pass\n",
        ".orvanta/ai_review/pages/ignored_page.py": "class IgnoredPage:\n    pass\n",
    }
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8", newline="\n")
    (root / "tests/test_crlf.py").write_bytes(b"def test_crlf(mobile):\r\n    pass\r\n\xff\xfe")
    shots = root / ".orvanta/ai_review/screenshots"
    shots.mkdir(parents=True)
    for index in range(1, 36):
        (shots / f"step_{index:03d}.png").write_bytes(b"png")
    (shots / "notes.txt").write_text("x")
    (shots / "old").mkdir()
    (shots / "old" / "step_999.png").write_bytes(b"png")
    return root


@pytest.fixture
def recorded_script():
    return RECORDED

