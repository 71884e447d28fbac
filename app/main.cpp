// Entry point. The application shell replaces this with the full start-up,
// main loop and shutdown.
int main()
{
    return 0;
}
